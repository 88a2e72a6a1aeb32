// The operator's commands that need no server: the context menu, the channel information
// box, the settings command with its drive rule, About, full screen on an idle window, the
// playback launch, and the settings saved at destruction.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <filesystem>

#include "control/module/command_ids.h"
#include "control/module/context_menu.h"
#include "control/settings/settings_dialog.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/qt/gbk_qt.h"
#include "tests/control/control_fixture.h"

namespace {

using control_test::ControlFixture;
using control_test::ModalWatcher;
using telvista::CTelvistaCtrl;

class CommandsTest : public ::testing::Test, public ControlFixture {};

TEST_F(CommandsTest, ContextMenuItemsOrderAndIds) {
  control_test::EnsureApplication();
  std::unique_ptr<QMenu> menu(telvista::BuildContextMenu(nullptr));
  struct Item {
    int id;  // 0: separator, -1: the layout submenu
    const char16_t* text;
  };
  const Item items[] = {{-1, u"视频画面布局"}, {32768, u"查看通道信息"}, {0, nullptr},
                        {32769, u"连接"},      {32770, u"断开连接"},     {0, nullptr},
                        {32771, u"录像"},      {32772, u"停止录像"},     {32784, u"录像回放"},
                        {0, nullptr},          {32777, u"开启声音监听"}, {32783, u"关闭声音监听"},
                        {0, nullptr},          {32773, u"全屏显示"},     {32774, u"设置"},
                        {0, nullptr},          {32775, u"关于Telvista"}};
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), static_cast<qsizetype>(std::size(items)));
  for (size_t i = 0; i < std::size(items); ++i) {
    SCOPED_TRACE(i);
    QAction* a = actions[i];
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(a->isChecked());
    if (items[i].id == 0) {
      EXPECT_TRUE(a->isSeparator());
      continue;
    }
    EXPECT_EQ(a->text(), QString::fromUtf16(items[i].text));
    if (items[i].id > 0) {
      EXPECT_EQ(a->data().toInt(), items[i].id);
    }
  }
  QMenu* layout = actions[0]->menu();
  ASSERT_NE(layout, nullptr);
  const auto sub = layout->actions();
  ASSERT_EQ(sub.size(), 4);
  const std::pair<int, const char16_t*> layouts[] = {
      {32779, u"1画面分割"}, {32780, u"4画面分割"}, {32781, u"8画面分割"}, {32782, u"16画面分割"}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(sub[i]->data().toInt(), layouts[i].first);
    EXPECT_EQ(sub[i]->text(), QString::fromUtf16(layouts[i].second));
  }
}

TEST_F(CommandsTest, RightClickOpensTheMenuOnlyOverThePaneAreaBordersIncluded) {
  CTelvistaCtrl& c = Create(800, 600);
  ModalWatcher watcher;
  const win::RECT a = c.PaneArea();
  for (QPoint p : {QPoint(a.left, a.top), QPoint(a.right, a.bottom), QPoint(300, 300)})
    control_test::RightClick(&c, p);
  // The frame artwork and the side panel: no menu.
  for (QPoint p : {QPoint(a.left - 1, 100), QPoint(300, a.bottom + 1), QPoint(750, 100)})
    control_test::RightClick(&c, p);
  EXPECT_EQ(watcher.Seen(), (std::vector<std::string>{"102", "102", "102"}));
  // From the keyboard: no point, so no menu.
  QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), c.mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(&c, &key);
  EXPECT_EQ(watcher.Seen().size(), 3u);
}

TEST_F(CommandsTest, MenuItemChosenWithTheMouseRunsItsCommand) {
  CTelvistaCtrl& c = Create(800, 600);
  ModalWatcher watcher([](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (menu == nullptr) return;
    QAction* info = menu->findChild<QAction*>("32768");
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(info).center());
  });
  const auto& pane = c.Settings().PaneRects[3];
  control_test::RightClick(&c, QPoint(pane.left + 5, pane.top + 5));
  // The right click selected window 4 first; the box describes it.
  ASSERT_EQ(prompts.Count(), 1u);
  auto r = prompts.Records()[0];
  // The live figures follow the original three lines; the window is not connected.
  EXPECT_EQ(r.text,
            "当前窗口：4\n服务器端地址：192.168.1.200\n服务器端口：9103\n显示帧率：0.0 帧/秒\n"
            "丢弃帧数：0\n当前延时：无");
  EXPECT_EQ(r.caption, "Telvista");
  EXPECT_EQ(r.type, win::MB_OK);
}

TEST_F(CommandsTest, SettingsCommandLogsSavesAndMovesToAnEnabledDrive) {
  prefix.MapDrive('Z', platform::DriveType::Fixed);
  CTelvistaCtrl& c = Create(800, 600, [](auto& s) {
    std::fill(std::begin(s.MemDisk), std::end(s.MemDisk), 0);
    s.MemDisk[0] = 1;
    s.MemDisk[23] = 1;
    s.MemCurrentDisk = 23;
  });
  // Cancelled: nothing.
  telvista::SetSettingsDialogDriver([](QDialog& d) { d.reject(); });
  c.OnCommand(telvista::ID_SETTINGS);
  telvista::SetSettingsDialogDriver({});
  EXPECT_EQ(prompts.Count(), 0u);
  // Confirmed with Z: unchecked: log line, file saved, then the recording drive moves on from
  // Z: to C: (reaching the file with the next save).
  telvista::SetSettingsDialogDriver([](QDialog& d) {
    d.findChild<QWidget*>("1001")->findChild<QTabBar*>()->setCurrentIndex(1);
    for (auto* box : d.findChildren<QCheckBox*>("1044"))
      if (box->isVisible()) box->setChecked(false);
    for (auto* b : d.findChildren<QPushButton*>("1"))
      if (b->isVisible()) b->click();
  });
  c.OnCommand(telvista::ID_SETTINGS);
  telvista::SetSettingsDialogDriver({});
  EXPECT_EQ(c.Settings().MemDisk[23], 0);
  EXPECT_EQ(c.Settings().MemCurrentDisk, 0);
  const auto saved = control_test::ReadSettings();
  EXPECT_EQ(saved.MemDisk[23], 0);
  EXPECT_EQ(saved.MemCurrentDisk, 23);
  win::SYSTEMTIME now;
  win::GetLocalTime(&now);
  char log[400];
  std::snprintf(log, sizeof log, "%s\\SysLogs\\%04d%02d%02d.log", c.Settings().DataFolder,
                now.wYear, now.wMonth, now.wDay);
  const std::string text = testing_support::ReadBytes(prefix.Host(log));
  EXPECT_NE(text.find("系统设置参数被用户更改"), std::string::npos) << text;
  DestroyControl();
  EXPECT_EQ(control_test::ReadSettings().MemCurrentDisk, 0);
}

TEST_F(CommandsTest, AboutFromAutomationAndFromTheMenuIsTheSameDialog) {
  CTelvistaCtrl& c = Create(800, 600);
  std::vector<QString> captions, lines;
  ModalWatcher watcher([&](QWidget* w) {
    captions.push_back(w->windowTitle());
    for (auto* l : w->findChildren<QLabel*>())
      if (!l->text().isEmpty()) lines.push_back(l->text());
    w->findChild<QPushButton*>("1")->click();
  });
  c.AboutBox();
  c.OnCommand(telvista::ID_ABOUT);
  EXPECT_EQ(watcher.Seen(), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(captions, (std::vector<QString>{"About Telvista", "About Telvista"}));
  EXPECT_EQ(lines, (std::vector<QString>{"Telvista Control, Version 1.0",
                                         "Telvista Control, Version 1.0"}));
}

TEST_F(CommandsTest, FullScreenOnAWindowThatIsNotRunningDoesNothing) {
  CTelvistaCtrl& c = Create(800, 600);
  ModalWatcher watcher;
  c.OnCommand(telvista::ID_FULL_SCREEN);
  EXPECT_TRUE(watcher.Seen().empty());
}

TEST_F(CommandsTest, DestructionSavesTheViewState) {
  CTelvistaCtrl& c = Create(800, 600);
  c.SetLayout(9);
  const auto& r = c.Settings().PaneRects[7];
  QTest::mouseClick(&c, Qt::LeftButton, {}, QPoint(r.left + 3, r.top + 3));
  QTest::mouseDClick(&c, Qt::LeftButton, {}, QPoint(r.left + 3, r.top + 3));
  DestroyControl();
  auto saved = control_test::ReadSettings();
  EXPECT_EQ(saved.WindowNumber, 9);
  EXPECT_EQ(saved.WindowSelected, 7);
  EXPECT_EQ(saved.FullShow, 1);
  EXPECT_EQ(telvista::LiveSettings(), nullptr);
}

TEST_F(CommandsTest, TelvistaExIniIsLoadedAndSavedWithTheSettings) {
  telvista::GlobalConfig defaults = control_test::ReadSettings();
  win::CreateDirectoryA("C:\\Windows\\System32\\Brennix");
  win::CreateDirectoryA(defaults.DataFolder);
  telvista::ExSettings ex;
  ex.cameras[1].url = "rtsp://127.0.0.1:1/two";
  telvista::SaveExSettings(defaults, ex);
  CTelvistaCtrl& c = Create(800, 600);
  EXPECT_EQ(c.ExtraSettings().cameras[1].url, "rtsp://127.0.0.1:1/two");
  EXPECT_EQ(telvista::LiveExSettings(), &c.ExtraSettings());
  c.ExtraSettings().cameras[4].transport = "udp";
  DestroyControl();
  telvista::ExSettings back;
  telvista::LoadExSettings(defaults, back);
  EXPECT_EQ(back.cameras[1].url, "rtsp://127.0.0.1:1/two");
  EXPECT_EQ(back.cameras[4].transport, "udp");
  EXPECT_EQ(telvista::LiveExSettings(), nullptr);
}

// The fourth tab through the settings command: OK writes TelvistaEx.ini (byte for byte) and
// Telvista.ini; Cancel neither. The channel information of a camera window shows its URL
// without the password.
TEST_F(CommandsTest, CameraSettingsThroughTheDialogOkWritesBothFilesCancelNeither) {
  CTelvistaCtrl& c = Create(800, 600);
  const std::string folder = c.Settings().DataFolder;
  const auto ini = prefix.Host(folder + "\\Telvista.ini");
  const auto exIni = prefix.Host(folder + "\\TelvistaEx.ini");
  auto typeCameras = [](QDialog& d) {
    auto visible = [&d](auto* type, int id) {
      for (auto* w : d.findChildren<std::remove_pointer_t<decltype(type)>*>(QString::number(id)))
        if (w->isVisible()) return w;
      return static_cast<decltype(type)>(nullptr);
    };
    auto* tabs = d.findChild<QWidget*>("1001")->findChild<QTabBar*>();
    auto* list = visible(static_cast<QListWidget*>(nullptr), 1000);
    tabs->setCurrentIndex(3);
    list->setCurrentRow(1);
    visible(static_cast<QLineEdit*>(nullptr), 1101)->setText("rtsp://admin:secret@127.0.0.1:8554/h264");
    list->setCurrentRow(2);
    visible(static_cast<QLineEdit*>(nullptr), 1101)->setText(QStringLiteral("rtsp://127.0.0.1:8554/大门"));
    visible(static_cast<QComboBox*>(nullptr), 1102)->setCurrentIndex(1);
  };
  telvista::SetSettingsDialogDriver([&](QDialog& d) {
    typeCameras(d);
    d.reject();
  });
  c.OnCommand(telvista::ID_SETTINGS);
  EXPECT_FALSE(std::filesystem::exists(ini));
  EXPECT_FALSE(std::filesystem::exists(exIni));
  EXPECT_EQ(c.ExtraSettings().cameras[1].url, "");

  telvista::SetSettingsDialogDriver([&](QDialog& d) {
    typeCameras(d);
    for (auto* b : d.findChildren<QPushButton*>("1"))
      if (b->isVisible()) b->click();
  });
  c.OnCommand(telvista::ID_SETTINGS);
  telvista::SetSettingsDialogDriver({});
  EXPECT_TRUE(std::filesystem::exists(ini));
  EXPECT_EQ(testing_support::ReadBytes(exIni),
            testing_support::ReadBytes(std::filesystem::path(TEST_CONTROL_FIXTURES) /
                                       "dialog-cameras-ex.ini"));

  c.Settings().WindowSelected = 1;
  c.OnCommand(telvista::ID_CHANNEL_INFO);
  c.Settings().WindowSelected = 2;
  c.OnCommand(telvista::ID_CHANNEL_INFO);
  ASSERT_EQ(prompts.Count(), 2u);
  const std::string idle = "\n显示帧率：0.0 帧/秒\n丢弃帧数：0\n当前延时：无";  // not connected
  EXPECT_EQ(prompts.Records()[0].text,
            "当前窗口：2\n网络摄像机：rtsp://admin:***@127.0.0.1:8554/h264\n传输方式：TCP" + idle);
  EXPECT_EQ(prompts.Records()[1].text,
            "当前窗口：3\n网络摄像机：rtsp://127.0.0.1:8554/大门\n传输方式：UDP" + idle);
}

// --- playback launch

class PlaybackLaunchTest : public CommandsTest {
 protected:
  std::string DataFolder() { return Ctrl().Settings().DataFolder; }
  void InstallPelvora(const char* file) {
    win::CreateDirectoryA("C:\\Windows\\System32\\Brennix");
    win::CreateDirectoryA(DataFolder());
    std::filesystem::copy_file(file, prefix.Host(DataFolder() + "\\Pelvora.dll"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  bool PelvoraLoaded() {
    void* h = dlopen(prefix.Host(DataFolder() + "\\Pelvora.dll").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
  }
};

TEST_F(PlaybackLaunchTest, FailuresShowTheirMessages) {
  Create(800, 600);
  struct Case {
    const char* module;  // null: no Pelvora.dll at all
    const char* message;
  };
  const Case cases[] = {{nullptr, "动态加载录像回放程序失败！"},
                        {TEST_PELVORA_NO_EXPORT, "录像播放时出现异常    "},
                        {TEST_PELVORA_THROWS, "录像播放时出现异常    "}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.module ? k.module : "missing");
    prompts.Clear();
    if (k.module) InstallPelvora(k.module);
    Ctrl().OnCommand(telvista::ID_PLAYBACK);
    ASSERT_EQ(prompts.Count(), 1u);
    EXPECT_EQ(prompts.Records()[0].text, k.message);
    EXPECT_EQ(prompts.Records()[0].type, win::MB_OK);
    if (k.module) {
      EXPECT_FALSE(PelvoraLoaded());
    }
  }
}

TEST_F(PlaybackLaunchTest, CallsPlayerDoModalWithTheRecordingDriveAndUnloads) {
  CTelvistaCtrl& c = Create(800, 600);
  InstallPelvora(TEST_PELVORA_RECORDS);
  c.Settings().MemCurrentDisk = 3;
  c.OnCommand(telvista::ID_PLAYBACK);
  EXPECT_FALSE(PelvoraLoaded());
  c.Settings().MemCurrentDisk = 0;
  c.OnCommand(telvista::ID_PLAYBACK);
  EXPECT_EQ(prompts.Count(), 0u);
  // Loaded anew for each launch: the module counts its calls from 1 each time.
  EXPECT_EQ(testing_support::ReadBytes(prefix.Host("C:\\PlayerDoModal.txt")),
            "3 call 1\n0 call 1\n");
}

}  // namespace

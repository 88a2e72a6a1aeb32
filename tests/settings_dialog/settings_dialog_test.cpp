// The settings dialog driven through its controls, found by id, on the offscreen platform.
// Each test runs the real modal dialog; the driver acts inside its modal loop.
#include "control/settings/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstring>
#include <functional>
#include <string>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_store.h"
#include "control/settings/settings_text.h"
#include "platform/qt/gbk_qt.h"
#include "platform/win_types.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace telvista;
using platform::DriveType;
using testing_support::TempPrefix;

constexpr int kConnectionTab = 0;
constexpr int kStorageTab = 1;
constexpr int kAdvancedTab = 2;

int DriveBox(int j) {
  return j < 23 ? 1020 + j : 1044;
}

// The dialog as a test sees it: controls by id, and the user's actions on them.
class Ui {
 public:
  explicit Ui(QDialog& dialog) : dialog_(dialog) {}

  QDialog& Dialog() { return dialog_; }
  QLineEdit* Edit(int id) { return Find<QLineEdit>(id); }
  QCheckBox* Box(int id) { return Find<QCheckBox>(id); }
  QListWidget* Windows() { return Find<QListWidget>(1000); }
  QTabBar* Tabs() { return Find<QWidget>(1001)->findChild<QTabBar*>(); }

  QString Text(int id) { return Edit(id)->text(); }
  void Type(int id, const QString& text) { Edit(id)->setText(text); }
  void Click(int id) { Find<QAbstractButton>(id)->click(); }
  void ChooseWindow(int row) { Windows()->setCurrentRow(row); }
  void ChooseTab(int index) { Tabs()->setCurrentIndex(index); }

 private:
  // Control ids are unique within a page, not across pages (the storage page's drive boxes
  // share ids with controls of the other pages), so, as for a user, only what is visible
  // counts: the frame and the page of the chosen tab.
  template <class T>
  T* Find(int id) {
    for (T* control : dialog_.findChildren<T*>(QString::number(id)))
      if (control->isVisible()) return control;
    ADD_FAILURE() << "no visible control " << id;
    std::abort();
  }

  QDialog& dialog_;
};

// Field by field: a shorter text leaves older bytes behind its terminator.
void ExpectSameChannel(const ChannelConfig& a, const ChannelConfig& b) {
  EXPECT_STREQ(a.ServerName, b.ServerName);
  EXPECT_STREQ(a.ServerIP, b.ServerIP);
  EXPECT_STREQ(a.ResolvedIP, b.ResolvedIP);
  EXPECT_STREQ(a.ServerPwd, b.ServerPwd);
  const int32_t ChannelConfig::*numbers[] = {
      &ChannelConfig::ServerPort, &ChannelConfig::DataDriven, &ChannelConfig::BuffSize,
      &ChannelConfig::AlarmOK,    &ChannelConfig::FilePort,   &ChannelConfig::UseSecu,
      &ChannelConfig::SecuID,     &ChannelConfig::SecuRand,   &ChannelConfig::KeepAlive};
  for (auto number : numbers) EXPECT_EQ(a.*number, b.*number);
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "settings_dialog_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }

  void SetUp() override { ResetLive(); }

  // No file in the fresh prefix: the defaults.
  void ResetLive() {
    std::memset(&live, 0, sizeof live);
    LoadSettings(live);
  }

  // Runs the dialog on `firstWindow` with `drive` acting inside it; returns its result.
  int Run(int firstWindow, const std::function<void(Ui&)>& drive) {
    SetSettingsDialogDriver([&drive](QDialog& dialog) {
      Ui ui(dialog);
      drive(ui);
    });
    int result = RunSettingsDialog(live, firstWindow);
    SetSettingsDialogDriver({});
    return result;
  }

  bool LiveEquals(const GlobalConfig& expected) {
    return std::memcmp(&live, &expected, sizeof live) == 0;
  }

  TempPrefix prefix;
  GlobalConfig live;
};

// --- frame: window list, tabs, OK and Cancel

TEST_F(SettingsDialogTest, WindowListFollowsTotalChannelWithinSixteen) {
  struct Case {
    int total, first;
    int entries, selectedRow;
    const char* alias;  // what the connection page shows
  };
  const Case cases[] = {
      {4, 0, 4, 0, "远程监控1"},   {0, 0, 1, 0, "远程监控1"},   {-3, 0, 1, 0, "远程监控1"},
      {20, 0, 16, 0, "远程监控1"}, {16, 5, 16, 5, "远程监控6"}, {16, 99, 16, 15, "远程监控16"},
      {4, 9, 4, -1, "远程监控10"},  // a window beyond the list is shown, no entry chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "TotalChannel " << c.total << " first " << c.first);
    live.TotalChannel = c.total;
    Run(c.first, [&](Ui& ui) {
      ASSERT_EQ(ui.Windows()->count(), c.entries);
      EXPECT_EQ(ui.Windows()->item(0)->text(), QStringLiteral("第01窗口"));
      EXPECT_EQ(ui.Windows()->item(c.entries - 1)->text(),
                QStringLiteral("第%1窗口").arg(c.entries, 2, 10, QChar(u'0')));
      EXPECT_EQ(ui.Windows()->currentRow(), c.selectedRow);
      EXPECT_EQ(ui.Text(1002), platform::QFromGbk(c.alias));
      EXPECT_EQ(ui.Tabs()->currentIndex(), kConnectionTab);
    });
  }
}

TEST_F(SettingsDialogTest, EndingTheDialog) {
  struct Case {
    const char* how;
    std::function<void(Ui&)> end;
    int result;
  };
  const Case cases[] = {
      {"OK button", [](Ui& ui) { ui.Click(1); }, win::IDOK},
      {"Enter in an edit", [](Ui& ui) { QTest::keyClick(ui.Edit(1004), Qt::Key_Return); },
       win::IDOK},
      {"Cancel button", [](Ui& ui) { ui.Click(2); }, win::IDCANCEL},
      {"Escape", [](Ui& ui) { QTest::keyClick(&ui.Dialog(), Qt::Key_Escape); }, win::IDCANCEL},
      {"close box", [](Ui& ui) { ui.Dialog().close(); }, win::IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    live.Channels[0].ServerPort = 9100;
    bool stillOpen = true;
    int result = Run(0, [&](Ui& ui) {
      ui.Type(1004, "7001");
      c.end(ui);
      stillOpen = ui.Dialog().isVisible();
    });
    EXPECT_FALSE(stillOpen);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(live.Channels[0].ServerPort, c.result == win::IDOK ? 7001 : 9100);
  }
}

TEST_F(SettingsDialogTest, CancelAfterEditingEveryPageLeavesTheLiveRecordByteForByte) {
  prefix.MapDrive('D', DriveType::Fixed);
  live.MemDisk[2] = 1;  // E: is no drive here: the storage page repairs the working copy
  live.TotalChannel = 4;
  GlobalConfig before;
  std::memcpy(&before, &live, sizeof live);

  int result = Run(0, [&](Ui& ui) {
    ui.Type(1002, "changed");
    ui.Type(1004, "7001");
    ui.Click(1009);
    ui.ChooseWindow(2);  // stores window 1 into the working copy
    ui.Type(1003, "127.0.0.9");
    ui.Click(1022);  // apply to all
    ui.Click(1021);  // defaults
    ui.ChooseTab(kStorageTab);
    ui.Click(DriveBox(0));
    ui.Click(DriveBox(1));
    ui.ChooseTab(kAdvancedTab);
    ui.Type(1023, "1");
    ui.Type(1024, "9");
    ui.Click(2);
  });
  EXPECT_EQ(result, win::IDCANCEL);
  EXPECT_TRUE(LiveEquals(before));
}

TEST_F(SettingsDialogTest, OkFromTheStorageTabStoresEveryPageAndTheWholeWorkingCopy) {
  prefix.MapDrive('D', DriveType::Fixed);
  GlobalConfig expected;
  std::memcpy(&expected, &live, sizeof live);
  expected.Channels[0].ServerPort = 7001;
  SetText(expected.Channels[0].ServerName, "front door");
  expected.MemDisk[1] = 1;
  expected.FileListPort = 9500;

  int result = Run(0, [&](Ui& ui) {
    ui.Type(1002, "front door");
    ui.Type(1004, "7001");
    ui.ChooseTab(kAdvancedTab);
    ui.Type(1023, "9500");
    ui.ChooseTab(kStorageTab);
    ui.Click(DriveBox(1));
    // A link writes its resolved address while the dialog is open; OK puts back the value
    // the dialog opened with.
    SetText(live.Channels[3].ResolvedIP, "127.0.0.1");
    ui.Click(1);
  });
  EXPECT_EQ(result, win::IDOK);
  EXPECT_STREQ(live.Channels[3].ResolvedIP, "");
  EXPECT_TRUE(LiveEquals(expected));
}

TEST_F(SettingsDialogTest, PortEditSurvivesAWindowChangeButNotATabChange) {
  Run(0, [&](Ui& ui) {
    ui.Type(1004, "7001");
    ui.ChooseWindow(1);
    EXPECT_EQ(ui.Text(1004), "9101");
    ui.ChooseWindow(0);
    EXPECT_EQ(ui.Text(1004), "7001");

    ui.Type(1004, "7002");
    ui.ChooseTab(kStorageTab);
    ui.ChooseTab(kConnectionTab);
    EXPECT_EQ(ui.Text(1004), "7001");

    // A window change on another tab still stores the page into the window chosen so far;
    // the new window is loaded when the page is shown again.
    ui.Type(1004, "7003");
    ui.ChooseTab(kAdvancedTab);
    ui.ChooseWindow(2);
    ui.ChooseTab(kConnectionTab);
    EXPECT_EQ(ui.Text(1004), "9102");
    ui.ChooseWindow(0);
    EXPECT_EQ(ui.Text(1004), "7003");
    ui.Click(1);
  });
  EXPECT_EQ(live.Channels[0].ServerPort, 7003);
  EXPECT_EQ(live.Channels[2].ServerPort, 9102);
}

// --- connection page

TEST_F(SettingsDialogTest, DefaultSettingsFillTheSelectedWindowsDefaultsIntoTheControlsOnly) {
  ChannelConfig& w3 = live.Channels[2];
  SetText(w3.ServerName, "yard");
  SetText(w3.ServerIP, "127.0.0.3");
  w3.ServerPort = 1;
  SetText(w3.ServerPwd, "secret");
  w3.BuffSize = 64;
  w3.DataDriven = 0;
  w3.AlarmOK = 0;
  w3.UseSecu = 1;
  w3.SecuID = 5;
  w3.SecuRand = 6;
  w3.KeepAlive = 1;
  GlobalConfig before;
  std::memcpy(&before, &live, sizeof live);

  auto fillDefaults = [](Ui& ui) {
    ui.Click(1021);
    EXPECT_EQ(ui.Text(1002), QStringLiteral("远程监控3"));
    EXPECT_EQ(ui.Text(1003), kDefaultServerIP);
    EXPECT_EQ(ui.Text(1004), "9102");
    EXPECT_EQ(ui.Text(1005), "579");
    EXPECT_EQ(ui.Text(1006), "32");
    EXPECT_TRUE(ui.Box(1007)->isChecked());
    EXPECT_TRUE(ui.Box(1008)->isChecked());
    EXPECT_FALSE(ui.Box(1009)->isChecked());
    EXPECT_EQ(ui.Text(1014), "0");
    EXPECT_EQ(ui.Text(1015), "0");
    EXPECT_FALSE(ui.Edit(1014)->isEnabled());
    EXPECT_FALSE(ui.Edit(1015)->isEnabled());
    EXPECT_TRUE(ui.Box(1025)->isChecked());  // auto-recover is left as it was
  };
  EXPECT_EQ(Run(2,
                [&](Ui& ui) {
                  fillDefaults(ui);
                  ui.Click(2);
                }),
            win::IDCANCEL);
  EXPECT_TRUE(LiveEquals(before));

  EXPECT_EQ(Run(2,
                [&](Ui& ui) {
                  fillDefaults(ui);
                  ui.Click(1);
                }),
            win::IDOK);
  ChannelConfig expected{};
  ApplyChannelDefaults(expected, 2);
  expected.KeepAlive = 1;
  ExpectSameChannel(live.Channels[2], expected);
}

TEST_F(SettingsDialogTest, TextsAreCutToTheirFieldAndNumbersReadAsSignedDecimal) {
  std::string chinese;
  for (int i = 0; i < 30; ++i) chinese += "监";
  std::string chineseKept;
  for (int i = 0; i < 24; ++i) chineseKept += "监";  // 48 bytes: the 25th would split

  Run(0, [&](Ui& ui) {
    ui.Type(1002, QString(60, u'a'));
    ui.Type(1003, QString(60, u'b'));
    ui.Type(1005, QString(20, u'c'));
    ui.Type(1004, "abc");
    ui.Type(1006, "12abc");
    ui.Type(1014, " 42");
    ui.Type(1015, "-7");
    ui.ChooseWindow(1);
    ui.Type(1002, platform::QFromGbk(chinese));
    ui.Type(1004, "99999999999");
    ui.Type(1006, "-");
    ui.Click(1);
  });
  const ChannelConfig& w1 = live.Channels[0];
  EXPECT_EQ(std::string(w1.ServerName), std::string(49, 'a'));
  EXPECT_EQ(std::string(w1.ServerIP), std::string(49, 'b'));
  EXPECT_EQ(std::string(w1.ServerPwd), std::string(11, 'c'));
  EXPECT_EQ(w1.ServerPort, 0);
  EXPECT_EQ(w1.BuffSize, 0);
  EXPECT_EQ(w1.SecuID, 42);
  EXPECT_EQ(w1.SecuRand, -7);
  const ChannelConfig& w2 = live.Channels[1];
  EXPECT_EQ(std::string(w2.ServerName), chineseKept);
  EXPECT_EQ(w2.ServerPort, 0);
  EXPECT_EQ(w2.BuffSize, 0);
}

TEST_F(SettingsDialogTest, LocatingBoxEnablesNumberAndCodeAndKeepsThem) {
  live.Channels[0].SecuID = 7;
  live.Channels[0].SecuRand = 8;
  Run(0, [&](Ui& ui) {
    EXPECT_FALSE(ui.Edit(1014)->isEnabled());
    EXPECT_FALSE(ui.Edit(1015)->isEnabled());
    EXPECT_EQ(ui.Text(1014), "7");
    ui.Click(1009);
    EXPECT_TRUE(ui.Edit(1014)->isEnabled());
    EXPECT_TRUE(ui.Edit(1015)->isEnabled());
    ui.Type(1014, "11");
    ui.Type(1015, "12");
    ui.Click(1009);
    EXPECT_FALSE(ui.Edit(1014)->isEnabled());
    EXPECT_FALSE(ui.Edit(1015)->isEnabled());
    EXPECT_EQ(ui.Text(1014), "11");
    ui.Click(1);
  });
  EXPECT_EQ(live.Channels[0].UseSecu, 0);
  EXPECT_EQ(live.Channels[0].SecuID, 11);
  EXPECT_EQ(live.Channels[0].SecuRand, 12);

  // A window stored with locating on opens with both fields enabled.
  live.Channels[1].UseSecu = 1;
  Run(1, [&](Ui& ui) {
    EXPECT_TRUE(ui.Box(1009)->isChecked());
    EXPECT_TRUE(ui.Edit(1014)->isEnabled());
    EXPECT_TRUE(ui.Edit(1015)->isEnabled());
  });
}

TEST_F(SettingsDialogTest, ApplyToAllCopiesTheConnectionToTheOtherWindowsBelowTotalChannel) {
  struct Case {
    int total;
    int firstUntouched;  // windows from here on keep everything
  };
  for (const Case c : {Case{4, 4}, Case{0, 0}, Case{20, 16}}) {
    SCOPED_TRACE(testing::Message() << "TotalChannel " << c.total);
    ResetLive();
    live.TotalChannel = c.total;
    live.Channels[2].KeepAlive = 1;
    GlobalConfig before;
    std::memcpy(&before, &live, sizeof live);

    Run(1, [&](Ui& ui) {
      ui.Type(1002, "two");
      ui.Type(1003, "127.0.0.2");
      ui.Type(1004, "7777");
      ui.Type(1005, "pw");
      ui.Type(1006, "64");
      ui.Click(1007);
      ui.Click(1008);
      ui.Click(1009);
      ui.Type(1014, "5");
      ui.Type(1015, "6");
      ui.Click(1022);
      EXPECT_EQ(ui.Text(1002), "two");
      ui.Click(1);
    });

    const ChannelConfig& w2 = live.Channels[1];
    EXPECT_STREQ(w2.ServerName, "two");
    EXPECT_EQ(w2.ServerPort, 7777);
    for (int i = 0; i < kWindowCount; ++i) {
      if (i == 1) continue;
      SCOPED_TRACE(testing::Message() << "window " << i + 1);
      const ChannelConfig& w = live.Channels[i];
      const ChannelConfig& old = before.Channels[i];
      if (i >= c.firstUntouched) {
        EXPECT_EQ(std::memcmp(&w, &old, sizeof w), 0);
        continue;
      }
      EXPECT_STREQ(w.ServerIP, "127.0.0.2");
      EXPECT_STREQ(w.ServerPwd, "pw");
      EXPECT_EQ(w.DataDriven, 0);
      EXPECT_EQ(w.BuffSize, 64);
      EXPECT_EQ(w.AlarmOK, 0);
      EXPECT_EQ(w.UseSecu, 1);
      EXPECT_EQ(w.SecuID, 5);
      EXPECT_EQ(w.SecuRand, 6);
      EXPECT_STREQ(w.ServerName, old.ServerName);
      EXPECT_EQ(w.ServerPort, old.ServerPort);
      EXPECT_EQ(w.KeepAlive, old.KeepAlive);
      EXPECT_EQ(w.FilePort, old.FilePort);
    }
  }
}

// --- storage page

TEST_F(SettingsDialogTest, StoragePageOffersTheFixedDrivesOnly) {
  prefix.MapDrive('D', DriveType::Fixed);
  prefix.MapDrive('E', DriveType::Removable);
  prefix.MapDrive('F', DriveType::Remote);
  prefix.MapDrive('G', DriveType::Cdrom);
  prefix.MapDrive('H', DriveType::Ramdisk);
  live.MemDisk[2] = 1;  // E:
  Run(0, [&](Ui& ui) {
    ui.ChooseTab(kStorageTab);
    for (int j = 0; j < kDriveCount; ++j) {
      SCOPED_TRACE(testing::Message() << static_cast<char>('C' + j) << ":");
      QCheckBox* box = ui.Box(DriveBox(j));
      EXPECT_EQ(box->text(), QString(QChar('C' + j)) + u':');
      EXPECT_EQ(box->isEnabled(), j <= 1);
    }
    EXPECT_EQ(ui.Dialog().findChild<QWidget*>("1043"), nullptr);
    EXPECT_TRUE(ui.Box(DriveBox(0))->isChecked());
    EXPECT_FALSE(ui.Box(DriveBox(2))->isChecked());
    ui.Click(1);
  });
  EXPECT_EQ(live.MemDisk[0], 1);
  EXPECT_EQ(live.MemDisk[2], 0);
}

TEST_F(SettingsDialogTest, StoragePageRepairsTheDriveChoiceOnOpening) {
  struct Case {
    const char* what;
    std::string chosen;  // letters with MemDisk 1
    int current;
    std::string expectedChosen;
    int expectedCurrent;
  };
  const Case cases[] = {
      {"current drive unchosen", "D", 0, "D", 1},
      {"only a removed drive chosen", "K", 8, "C", 0},
      {"nothing chosen, current beyond Z:", "", 30, "C", 0},
      {"a valid choice stays", "CD", 1, "CD", 1},
  };
  prefix.MapDrive('D', DriveType::Fixed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int j = 0; j < kDriveCount; ++j)
      live.MemDisk[j] = c.chosen.find(static_cast<char>('C' + j)) != std::string::npos;
    live.MemCurrentDisk = c.current;
    Run(0, [&](Ui& ui) {
      ui.ChooseTab(kStorageTab);
      EXPECT_EQ(ui.Text(1019),
                QString(QChar('C' + c.expectedCurrent)) + QStringLiteral(":\\NexrecFile"));
      EXPECT_TRUE(ui.Edit(1019)->isReadOnly());
      for (int j = 0; j < kDriveCount; ++j)
        EXPECT_EQ(ui.Box(DriveBox(j))->isChecked(),
                  c.expectedChosen.find(static_cast<char>('C' + j)) != std::string::npos)
            << static_cast<char>('C' + j);
      ui.Click(1);
    });
    EXPECT_EQ(live.MemCurrentDisk, c.expectedCurrent);
  }
}

TEST_F(SettingsDialogTest, UncheckingEveryDriveStoresZerosAndIsRepairedNextTime) {
  prefix.MapDrive('D', DriveType::Fixed);
  live.MemDisk[1] = 1;
  live.MemCurrentDisk = 1;
  Run(0, [&](Ui& ui) {
    ui.ChooseTab(kStorageTab);
    ui.Click(DriveBox(0));
    ui.Click(DriveBox(1));
    EXPECT_EQ(ui.Text(1019), "D:\\NexrecFile");  // does not follow the boxes
    ui.Click(1);
  });
  for (int j = 0; j < kDriveCount; ++j) EXPECT_EQ(live.MemDisk[j], 0) << j;
  EXPECT_EQ(live.MemCurrentDisk, 1);  // left for the caller to move

  Run(0, [&](Ui& ui) {
    ui.ChooseTab(kStorageTab);
    EXPECT_EQ(ui.Text(1019), "C:\\NexrecFile");
    EXPECT_TRUE(ui.Box(DriveBox(0))->isChecked());
    EXPECT_FALSE(ui.Box(DriveBox(1))->isChecked());
  });
}

TEST_F(SettingsDialogTest, StoragePageSetsLoopRecordingAndTheReserveBelowTheDrives) {
  ExSettings ex;
  SetLiveExSettings(&ex);
  auto below = [](Ui& ui, int id, QWidget* above) {
    const QRect r = ui.Dialog().findChild<QWidget*>(QString::number(id))->geometry();
    return r.top() >= above->geometry().bottom();
  };
  // Cancel keeps the record; OK stores the box and the number; a number below 0 is 0.
  struct Case {
    const char* what;
    int button;
    QString typed;
    ExStorageSettings expected;
  } cases[] = {
      {"cancel", 2, "500", {1, 0}},
      {"ok", 1, "500", {0, 500}},
      {"below zero", 1, "-5", {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run(0, [&](Ui& ui) {
      ui.ChooseTab(kStorageTab);
      QCheckBox* loop = ui.Box(1045);
      EXPECT_EQ(loop->text(), QStringLiteral("循环录像（磁盘满时覆盖最早的录像）"));
      EXPECT_EQ(loop->isChecked(), ex.storage.loopRecording != 0);
      EXPECT_EQ(ui.Text(1046), QString::number(ex.storage.reserveMB));
      // Both sit under the drive boxes, which keep their places.
      QWidget* lastRow = ui.Box(DriveBox(18));
      EXPECT_TRUE(below(ui, 1045, lastRow));
      EXPECT_TRUE(below(ui, 1046, lastRow));
      ui.Click(1045);
      ui.Type(1046, c.typed);
      ui.Click(c.button);
    });
    EXPECT_EQ(ex.storage.loopRecording, c.expected.loopRecording);
    EXPECT_EQ(ex.storage.reserveMB, c.expected.reserveMB);
  }
  SetLiveExSettings(nullptr);
}

// --- advanced page

TEST_F(SettingsDialogTest, AdvancedPageStoresItsNumbersUnchecked) {
  struct Case {
    const char* port;
    const char* total;
    int32_t expectedPort, expectedTotal;
  };
  const Case cases[] = {{"9500", "20", 9500, 20}, {"x9", "abc", 0, 0}, {"-1", "3", -1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    Run(0, [&](Ui& ui) {
      ui.ChooseTab(kAdvancedTab);
      ui.Type(1023, c.port);
      ui.Type(1024, c.total);
      ui.Click(1);
    });
    EXPECT_EQ(live.FileListPort, c.expectedPort);
    EXPECT_EQ(live.TotalChannel, c.expectedTotal);
  }
}

TEST_F(SettingsDialogTest, RaisingTotalChannelShowsMoreWindowsTheNextTime) {
  live.TotalChannel = 4;
  Run(0, [&](Ui& ui) {
    EXPECT_EQ(ui.Windows()->count(), 4);
    ui.ChooseTab(kAdvancedTab);
    EXPECT_EQ(ui.Text(1023), "9400");
    EXPECT_EQ(ui.Text(1024), "4");
    ui.Type(1024, "8");
    EXPECT_EQ(ui.Windows()->count(), 4);  // the list follows only when opened again
    ui.Click(1);
  });
  EXPECT_EQ(live.TotalChannel, 8);
  Run(0, [&](Ui& ui) {
    ASSERT_EQ(ui.Windows()->count(), 8);
    EXPECT_EQ(ui.Windows()->item(7)->text(), QStringLiteral("第08窗口"));
  });
}

}  // namespace

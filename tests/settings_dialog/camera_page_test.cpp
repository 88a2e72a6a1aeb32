// The fourth tab, "网络摄像机": OK writes the camera settings with the rest, Cancel nothing;
// edits follow the window list and survive a tab change; the connection test reports what
// a real camera (camera-sim) sends, or why not, within 5 s.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstring>

#include "control/settings/settings_dialog.h"
#include "control/settings/settings_store.h"
#include "platform/qt/gbk_qt.h"
#include "tests/camera/camera_sim_process.h"
#include "tests/support/temp_prefix.h"

namespace {

using namespace telvista;
constexpr int kCameraTab = 3;

template <class T>
T* Visible(QDialog& d, int id) {
  for (T* c : d.findChildren<T*>(QString::number(id)))
    if (c->isVisible()) return c;
  ADD_FAILURE() << "no visible control " << id;
  std::abort();
}

class CameraPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "camera_page_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) new QApplication(argc, argv);
  }
  void SetUp() override {
    std::memset(&live, 0, sizeof live);
    LoadSettings(live);
  }
  int Run(const std::function<void(QDialog&)>& drive) {
    SetSettingsDialogDriver(drive);
    const int result = RunSettingsDialog(live, liveEx, 0);
    SetSettingsDialogDriver({});
    return result;
  }
  static void Tab(QDialog& d, int index) { d.findChild<QWidget*>("1001")->findChild<QTabBar*>()->setCurrentIndex(index); }
  static void Window(QDialog& d, int row) { Visible<QListWidget>(d, 1000)->setCurrentRow(row); }

  testing_support::TempPrefix prefix;
  GlobalConfig live;
  ExSettings liveEx;
};

TEST_F(CameraPageTest, OkStoresEveryWindowsCameraCancelNothing) {
  liveEx.cameras[1].url = "rtsp://old/2";
  auto edit = [](QDialog& d) {
    Tab(d, kCameraTab);
    EXPECT_EQ(d.findChild<QWidget*>("1001")->findChild<QTabBar*>()->tabText(kCameraTab),
              QStringLiteral("网络摄像机"));
    EXPECT_EQ(Visible<QLineEdit>(d, 1101)->text(), QString());
    Visible<QLineEdit>(d, 1101)->setText(QStringLiteral("  rtsp://127.0.0.1:8554/大门  "));
    Visible<QComboBox>(d, 1102)->setCurrentIndex(1);
    Tab(d, 0);                  // the edit survives a tab change ...
    Window(d, 1);               // ... and a window change
    Tab(d, kCameraTab);
    EXPECT_EQ(Visible<QLineEdit>(d, 1101)->text(), QStringLiteral("rtsp://old/2"));
    Visible<QLineEdit>(d, 1101)->clear();  // window 2 back to its DVR server
    Window(d, 0);
    EXPECT_EQ(Visible<QLineEdit>(d, 1101)->text(), QStringLiteral("rtsp://127.0.0.1:8554/大门"));
    EXPECT_EQ(Visible<QComboBox>(d, 1102)->currentIndex(), 1);
  };
  const GlobalConfig before = live;
  EXPECT_EQ(Run([&](QDialog& d) {
              edit(d);
              d.reject();
            }),
            2);
  EXPECT_EQ(liveEx.cameras[0].url, "");
  EXPECT_EQ(liveEx.cameras[1].url, "rtsp://old/2");
  EXPECT_EQ(std::memcmp(&live, &before, sizeof live), 0);

  EXPECT_EQ(Run([&](QDialog& d) {
              edit(d);
              Tab(d, 1);  // OK from another tab stores the camera page too
              Visible<QPushButton>(d, 1)->click();
            }),
            1);
  EXPECT_EQ(liveEx.cameras[0].url, "rtsp://127.0.0.1:8554/\xB4\xF3\xC3\xC5");  // GBK
  EXPECT_EQ(liveEx.cameras[0].transport, "udp");
  EXPECT_EQ(liveEx.cameras[1].url, "");
  EXPECT_EQ(liveEx.cameras[2].url, "");
}

// A window whose camera page was never shown keeps its camera: OK from another tab, and
// windows changed on another tab, store nothing over it.
TEST_F(CameraPageTest, WindowsNotShownOnTheCameraPageKeepTheirCamera) {
  for (int i = 0; i < 3; ++i) {
    liveEx.cameras[i].url = "rtsp://127.0.0.1:8554/" + std::to_string(i + 1);
    liveEx.cameras[i].transport = "udp";
  }
  EXPECT_EQ(Run([&](QDialog& d) { Visible<QPushButton>(d, 1)->click(); }), 1);
  EXPECT_EQ(Run([&](QDialog& d) {
              Tab(d, kCameraTab);  // window 1 shown, then windows changed on another tab
              Tab(d, 0);
              Window(d, 1);
              Window(d, 2);
              Visible<QPushButton>(d, 1)->click();
            }),
            1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(liveEx.cameras[i].url, "rtsp://127.0.0.1:8554/" + std::to_string(i + 1)) << i;
    EXPECT_EQ(liveEx.cameras[i].transport, "udp") << i;
  }
}

TEST_F(CameraPageTest, ConnectionTestReportsWithinFiveSeconds) {
  camera_test::CameraSimProcess sim;
  ASSERT_TRUE(sim.Start({"--user", "admin", "--password", "secret"})) << sim.Output();
  struct Case {
    std::string url;
    QString report;
  };
  const std::string port = std::to_string(sim.Port());
  const Case cases[] = {
      {"", QStringLiteral("连接失败：地址为空：此窗口连接“主机连接参数”中的服务器。")},
      {sim.Url("/h264aac", "admin:secret"),
       QStringLiteral("连接成功：H.264 352x288 25帧/秒，AAC声音 16000Hz")},
      {sim.Url("/h265", "admin:wrong"), QStringLiteral("连接失败：摄像机拒绝了用户名或密码")},
      {sim.Url("/none", "admin:secret"),
       platform::QFromGbk("连接失败：摄像机上没有这个地址的视频：rtsp://admin:***@127.0.0.1:" +
                              port + "/none")},
  };
  Run([&](QDialog& d) {
    Tab(d, kCameraTab);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.url);
      Visible<QLineEdit>(d, 1101)->setText(QString::fromStdString(c.url));
      QElapsedTimer t;
      t.start();
      Visible<QPushButton>(d, 1103)->click();
      auto* result = d.findChild<QLabel*>("1104");
      EXPECT_TRUE(QTest::qWaitFor([&] { return result->text().startsWith(QStringLiteral("连接")) &&
                                               Visible<QPushButton>(d, 1103)->isEnabled(); },
                                  6000));
      EXPECT_LT(t.elapsed(), 5000);
      EXPECT_EQ(result->text(), c.report);
      EXPECT_FALSE(result->text().contains(QStringLiteral("secret")));
    }
    // Closing the dialog during a test ends it at once.
    Visible<QLineEdit>(d, 1101)->setText(QString::fromStdString(sim.Url("/h264", "admin:secret")));
    Visible<QPushButton>(d, 1103)->click();
    d.reject();
  });
}

}  // namespace

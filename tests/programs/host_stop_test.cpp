// Stopping the live view from outside, and the container's menu. In-process: a signal that
// lands while a dialog is open closes the container as its menu's exit does (settings saved,
// recordings stopped with their log lines, every worker ended). As a program: SIGTERM ends
// telvista-host normally after saving; a second signal ends it at once, without saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "control/link/link_datagram.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/library.h"
#include "tests/control/control_fixture.h"
#include "tools/dvr_sim/dvr_sim.h"
#include "tools/telvista_host/host_window.h"
#include "tools/telvista_host/stop_signals.h"

extern "C" {
#include <libavutil/log.h>
}

extern char** environ;

namespace {

namespace fs = std::filesystem;
using control_test::WaitFor;

constexpr const char* kDataFolder = "C:\\Windows\\System32\\Brennix\\Telvista";

// A prefix where telvista-install's work is done: the module registered, settings written.
class HostStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics from dvr-sim's pictures
    control_test::EnsureApplication();
  }

  void Install(const std::function<void(telvista::GlobalConfig&)>& edit = {}) {
    ASSERT_TRUE(win::CreateDirectoryA("C:\\Windows\\System32\\Brennix"));
    control_test::WriteSettings([&](telvista::GlobalConfig& s) {
      if (edit) edit(s);
    });
    control_test::InstallControlModule(prefix, TELVISTA_OCX);
  }

  fs::path Ini() { return prefix.Host(std::string(kDataFolder) + "\\Telvista.ini"); }
  // Today's event log of the live view (GBK, as the narrow literals here).
  std::string TodaysLog() {
    win::SYSTEMTIME t;
    win::GetLocalTime(&t);
    char name[96];
    std::snprintf(name, sizeof name, "%s\\SysLogs\\%04d%02d%02d.log", kDataFolder, t.wYear,
                  t.wMonth, t.wDay);
    return testing_support::ReadBytes(prefix.Host(name));
  }
  // The settings file without its last lines: saving writes it whole again.
  void TruncateIni(size_t keepLines) {
    std::string bytes = testing_support::ReadBytes(Ini());
    size_t at = 0;
    for (size_t i = 0; i < keepLines; ++i) at = bytes.find("\r\n", at) + 2;
    testing_support::WriteBytes(Ini(), bytes.substr(0, at));
  }
  static size_t Lines(const std::string& bytes) {
    size_t n = 0;
    for (size_t at = 0; (at = bytes.find("\r\n", at)) != std::string::npos; at += 2) ++n;
    return n;
  }

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope{&prompts};
};

TEST_F(HostStopTest, MenuReadsChinese) {
  Install();
  telvista_host::HostWindow host("TELVISTA.TelvistaCtrl.1", 1024, 700);
  ASSERT_EQ(host.Error(), "");
  QMenu* menu = host.menuBar()->findChild<QMenu*>("control-menu");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), QStringLiteral(u"控制(&C)"));
  QStringList items;
  for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
  EXPECT_EQ(items, QStringList({QStringLiteral(u"属性(&P)..."), QStringLiteral(u"关于Telvista(&A)..."),
                                QStringLiteral("-"), QStringLiteral(u"退出(&X)")}));
}

// The signal lands while the About dialog runs its own loop: the dialog is ended, then the
// container closes; both recordings stop with their log lines, the settings are saved and
// every link says goodbye to its server.
TEST_F(HostStopTest, SignalDuringADialogClosesAsTheMenusExitDoes) {
  dvrsim::DvrSimOptions o;
  o.basePort = 0;
  o.channels = 4;
  o.password = "579";
  o.maxRunTime = std::chrono::seconds(120);
  dvrsim::PictureOptions picture;
  picture.width = 176;
  picture.height = 144;
  o.source = dvrsim::PictureSourceFactory(picture);
  o.log.keepDatagrams = false;
  dvrsim::DvrSim sim(o);
  ASSERT_TRUE(sim.Start());
  Install([&](telvista::GlobalConfig& s) {
    s.WindowNumber = 4;
    s.TotalChannel = 2;
    for (int k = 0; k < 4; ++k) {
      std::snprintf(s.Channels[k].ServerIP, sizeof s.Channels[k].ServerIP, "127.0.0.1");
      s.Channels[k].ServerPort = sim.ChannelPort(k);
    }
  });
  auto host = std::make_unique<telvista_host::HostWindow>("TELVISTA.TelvistaCtrl.1", 1024, 700);
  ASSERT_EQ(host->Error(), "");
  QWidget* window = host.get();
  telvista_host::StopSignals stop([window](int) { telvista_host::CloseAfterModals(window); });
  ASSERT_TRUE(stop.Installed());
  host->show();
  QWidget* control = host->ControlWidget();
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 45));  // connect all
  ASSERT_TRUE(WaitFor([&] {
    for (int k = 0; k < 4; ++k)
      if (!sim.SessionActive(k)) return false;
    return TodaysLog().find("窗口2 收到") != std::string::npos;
  }));
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 105));  // record all
  ASSERT_NE(TodaysLog().find("窗口2 开始录像"), std::string::npos);
  TruncateIni(100);

  // About runs modally; the signal arrives inside its loop.
  bool dialogSeen = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(100, [&] {
      dialogSeen = QApplication::activeModalWidget() != nullptr;
      std::raise(SIGTERM);
    });
    host->ShowAbout();
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return host->Control() == nullptr; }, 10000));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(dialogSeen);
  EXPECT_FALSE(host->isVisible());
  std::printf("closed %lld ms after the signal was raised\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) -
                  100);

  const std::string log = TodaysLog();
  EXPECT_NE(log.find("窗口1 停止录像"), std::string::npos) << log;
  EXPECT_NE(log.find("窗口2 停止录像"), std::string::npos) << log;
  EXPECT_EQ(Lines(testing_support::ReadBytes(Ini())), 240u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(WaitFor([&] { return sim.ReceivedCount(k, telvista::MsgDisconnect) == 1; })) << k;
    EXPECT_FALSE(sim.SessionActive(k)) << k;
  }
  host.reset();
}

// telvista-host as a program, started in the prefix, on the offscreen platform.
class HostProgramTest : public HostStopTest {
 protected:
  pid_t Start() {
    const std::string env = "TELVISTA_PREFIX=" + prefix.Root().string();
    std::vector<std::string> vars = {env, "QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::strncmp(*e, "TELVISTA_PREFIX=", 16) != 0 && std::strncmp(*e, "QT_QPA_", 7) != 0)
        vars.push_back(*e);
    std::vector<char*> envp;
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(TELVISTA_HOST), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, TELVISTA_HOST, nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
  }
  // The wait status, once the program has ended (bounded).
  std::optional<int> Ended(pid_t pid, std::chrono::seconds bound = std::chrono::seconds(10)) {
    const auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) return status;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  bool Started() {
    return WaitFor([&] { return TodaysLog().find("成功启动数字监控系统") != std::string::npos; });
  }
};

TEST_F(HostProgramTest, SigtermSavesAndEndsNormally) {
  Install();
  TruncateIni(100);
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Started());
  kill(pid, SIGTERM);
  const auto status = Ended(pid);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(Lines(testing_support::ReadBytes(Ini())), 240u);
}

TEST_F(HostProgramTest, SecondSignalEndsAtOnceWithoutSaving) {
  Install();
  TruncateIni(100);
  const pid_t pid = Start();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(Started());
  // Both signals are pending together when the program runs again, so the second arrives
  // before the first can be acted on.
  kill(pid, SIGSTOP);
  kill(pid, SIGTERM);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  const auto status = Ended(pid);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFSIGNALED(*status)) << *status;
  EXPECT_TRUE(WTERMSIG(*status) == SIGTERM || WTERMSIG(*status) == SIGINT) << WTERMSIG(*status);
  EXPECT_EQ(Lines(testing_support::ReadBytes(Ini())), 100u);
}

}  // namespace

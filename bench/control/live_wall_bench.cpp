// The container showing live channels in the 16-pane layout, measured from inside the
// process: after every pane shows a picture, a window of N seconds in which the process's
// CPU time, resident memory and the pictures each pane received and painted are counted.
// The prefix must be installed (telvista-install --demo-ini) with the servers running.
//   live_wall_bench [--seconds N] [--fps F]
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/video_widget.h"
#include "tools/telvista_host/host_window.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key) + 1);
  return -1;
}

// Runs the event loop for `ms` milliseconds, as the container's own loop would, waiting for
// events rather than polling for them.
void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int seconds = 60;
  double fps = 25;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atof(argv[i + 1]);
  }
  platform::InstallQtPromptServiceIfNone();
  telvista_host::HostWindow host("TELVISTA.TelvistaCtrl.1", 1024, 700);
  if (!host.Error().empty()) {
    std::fprintf(stderr, "live_wall_bench: %s\n", host.Error().c_str());
    return 1;
  }
  host.show();
  if (!QTest::qWaitForWindowExposed(&host)) return 1;
  QWidget* control = host.ControlWidget();
  std::vector<platform::VideoWidget*> panes;
  for (int k = 0; k < 16; ++k)
    panes.push_back(control->findChild<platform::VideoWidget*>(QString::number(5101 + k)));
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 45));  // connect all

  auto sequence = [](platform::VideoWidget* p) -> uint64_t {
    auto f = p->ShownFrame();
    return f ? f->sequence : 0;
  };
  QElapsedTimer warm;
  warm.start();
  for (;;) {
    bool all = true;
    for (auto* p : panes) all = all && sequence(p) > 0;
    if (all) break;
    if (warm.elapsed() > 30000) {
      std::fprintf(stderr, "live_wall_bench: not every pane shows a picture after 30 s\n");
      return 1;
    }
    Pump(50);
  }
  Pump(2000);  // settle

  std::vector<uint64_t> seq0, drawn0;
  for (auto* p : panes) {
    seq0.push_back(sequence(p));
    drawn0.push_back(p->FramesDrawn());
  }
  const double cpu0 = CpuSeconds();
  QElapsedTimer window;
  window.start();
  long rssMax = 0;
  while (window.elapsed() < seconds * 1000) {
    Pump(1000);
    rssMax = std::max(rssMax, StatusKb("VmRSS"));
  }
  const double wall = window.elapsed() / 1000.0;
  const double cpu = CpuSeconds() - cpu0;

  uint64_t received = 0, painted = 0;
  for (int k = 0; k < 16; ++k) {
    received += sequence(panes[k]) - seq0[k];
    painted += panes[k]->FramesDrawn() - drawn0[k];
  }
  const double expected = fps * wall * 16;
  std::printf("window: %.1f s, 16 panes of %dx%d\n", wall, panes[0]->width(), panes[0]->height());
  std::printf("host CPU: %.1f s = %.0f %% of one core\n", cpu, 100 * cpu / wall);
  std::printf("host memory: resident %ld kB at most in the window, peak %ld kB\n", rssMax,
              StatusKb("VmHWM"));
  std::printf("pictures sent by the servers (%.0f fps): %.0f\n", fps, expected);
  // The count sent is known to about one picture a pane (the window's edges).
  const double dropped = std::max(0.0, expected - static_cast<double>(received));
  std::printf("pictures that reached the panes: %llu, dropped about %.0f (%.2f %%)\n",
              static_cast<unsigned long long>(received), dropped,
              expected > 0 ? 100.0 * dropped / expected : 0.0);
  std::printf("pictures painted: %llu\n", static_cast<unsigned long long>(painted));
  std::fflush(stdout);
  QElapsedTimer closing;
  closing.start();
  host.close();
  std::printf("closing the control (every worker ended): %lld ms\n",
              static_cast<long long>(closing.elapsed()));
  return 0;
}

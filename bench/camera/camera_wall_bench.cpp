// Sixteen camera windows in the container: the time from 全部连接 until every pane shows a
// picture, then a window of N seconds in which the process's CPU time and the pictures each
// pane received are counted. The prefix must be installed; the cameras must serve.
//   camera_wall_bench --url-base rtsp://127.0.0.1:PORT/file [--seconds N] [--fps F]
//                     [--screenshot FILE]
// Window k's URL is the base (every window its own session of the same camera path).
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "control/settings/ex_settings.h"
#include "control/settings/settings_store.h"
#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/video_widget.h"
#include "tools/telvista_host/host_window.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Pump(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The 16-pane layout, every window on loopback, and a camera URL for each.
void WriteSettings(const std::string& url) {
  telvista::GlobalConfig s{};
  telvista::LoadSettings(s);
  s.WindowNumber = 16;
  for (auto& ch : s.Channels) std::snprintf(ch.ServerIP, sizeof ch.ServerIP, "127.0.0.1");
  telvista::SaveSettings(s);
  telvista::ExSettings ex;
  for (auto& cam : ex.cameras) cam.url = url;
  telvista::SaveExSettings(s, ex);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int seconds = 60;
  double fps = 25;
  std::string url, screenshot;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--fps") == 0) fps = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--url-base") == 0) url = argv[i + 1];
    if (std::strcmp(argv[i], "--screenshot") == 0) screenshot = argv[i + 1];
  }
  if (url.empty()) {
    std::fprintf(stderr, "usage: camera_wall_bench --url-base URL [--seconds N] [--fps F]\n");
    return 2;
  }
  WriteSettings(url);
  platform::InstallQtPromptServiceIfNone();
  telvista_host::HostWindow host("TELVISTA.TelvistaCtrl.1", 1024, 700);
  if (!host.Error().empty()) {
    std::fprintf(stderr, "camera_wall_bench: %s\n", host.Error().c_str());
    return 1;
  }
  host.show();
  if (!QTest::qWaitForWindowExposed(&host)) return 1;
  QWidget* control = host.ControlWidget();
  std::vector<platform::VideoWidget*> panes;
  for (int k = 0; k < 16; ++k)
    panes.push_back(control->findChild<platform::VideoWidget*>(QString::number(5101 + k)));
  auto sequence = [](platform::VideoWidget* p) -> uint64_t {
    auto f = p->ShownFrame();
    return f ? f->sequence : 0;
  };

  QElapsedTimer fromClick;
  fromClick.start();
  QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(1024 - 92 + 42, 45));  // 全部连接
  std::vector<qint64> firstPicture(16, -1);
  for (;;) {
    bool all = true;
    for (int k = 0; k < 16; ++k) {
      if (firstPicture[k] < 0 && sequence(panes[k]) > 0) firstPicture[k] = fromClick.elapsed();
      all = all && firstPicture[k] >= 0;
    }
    if (all) break;
    if (fromClick.elapsed() > 30000) {
      std::fprintf(stderr, "camera_wall_bench: not every pane shows a picture after 30 s\n");
      return 1;
    }
    Pump(5);
  }
  std::sort(firstPicture.begin(), firstPicture.end());
  std::printf("from connect-all to a picture: first pane %lld ms, median %lld ms, all 16 %lld ms\n",
              static_cast<long long>(firstPicture.front()), static_cast<long long>(firstPicture[8]),
              static_cast<long long>(firstPicture.back()));
  Pump(2000);

  // Pictures lost are counted against the stream's own clock: a pane that received the
  // pictures from time t0 to t1 should have received (t1 - t0) x fps of them.
  auto pts = [](platform::VideoWidget* p) -> int64_t {
    auto f = p->ShownFrame();
    return f ? f->ptsMs : 0;
  };
  std::vector<uint64_t> seq0;
  std::vector<int64_t> pts0;
  for (auto* p : panes) {
    seq0.push_back(sequence(p));
    pts0.push_back(pts(p));
  }
  const double cpu0 = CpuSeconds();
  QElapsedTimer window;
  window.start();
  while (window.elapsed() < seconds * 1000) Pump(1000);
  const double wall = window.elapsed() / 1000.0;
  const double cpu = CpuSeconds() - cpu0;
  uint64_t received = 0;
  double due = 0;
  for (int k = 0; k < 16; ++k) {
    received += sequence(panes[k]) - seq0[k];
    due += static_cast<double>(pts(panes[k]) - pts0[k]) * fps / 1000.0;
  }
  std::printf("window: %.1f s, 16 panes of %dx%d\n", wall, panes[0]->width(), panes[0]->height());
  std::printf("host CPU: %.1f s = %.0f %% of one core\n", cpu, 100 * cpu / wall);
  const double lost = std::max(0.0, due - static_cast<double>(received));
  std::printf("pictures of the window's stream time (%.0f fps): %.0f, reached the panes: %llu, "
              "lost %.0f (%.2f %%)\n",
              fps, due, static_cast<unsigned long long>(received), lost,
              due > 0 ? 100.0 * lost / due : 0.0);
  if (!screenshot.empty()) host.grab().save(QString::fromStdString(screenshot));
  std::fflush(stdout);
  host.close();
  return 0;
}

// timeline-screenshots <folder>: opens the playback dialog on the prefix of the session (a
// day laid out by bench/timeline/make_day.sh), presses 时间轴回放 for 2026-12-12, ticks
// nine channels, plays across a file boundary and saves pictures of the screen as PNG files
// in <folder>. Run it under Xvfb with timeline_screenshots.sh.
#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "platform/prompt.h"
#include "player/ui/playback_dialog.h"
#include "player/ui/timeline_panes.h"
#include "player/ui/timeline_view.h"
#include "player/ui/timeline_window.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

bool Grab(const QWidget& w, const std::filesystem::path& file) {
  const QPixmap shot = w.screen()->grabWindow(0);
  const bool ok = shot.save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s (%dx%d)\n", ok ? "saved" : "could not save", file.c_str(), shot.width(),
              shot.height());
  return ok;
}

constexpr int64_t kHour = 3600 * 1000;

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path out = argc > 1 ? argv[1] : "/tmp";
  platform::ScriptedPromptService prompts;
  platform::ScopedPromptService scope(&prompts);

  pelvora::PlaybackDialog dialog(0);
  dialog.show();
  if (!QTest::qWaitForWindowExposed(&dialog)) return 1;
  dialog.findChild<QDateEdit*>("4001")->setDate(QDate(2026, 12, 12));
  bool ok = true;
  dialog.beforeTimelineRuns = [&](pelvora::TimelineWindow& view) {
    QTimer::singleShot(0, &view, [&] {
      if (!QTest::qWaitForWindowExposed(&view) ||
          !QTest::qWaitFor([&] { return view.DayLoaded(); }, 20000)) {
        ok = false;
        view.reject();
        return;
      }
      // Quad as opened: the first four channels with recordings are ticked.
      view.OnSeek(9 * kHour + 29 * 60 * 1000 + 56 * 1000);
      view.OnPlay();
      QTest::qWait(3000);
      ok = Grab(view, out / "timeline-quad.png") && ok;
      // Nine channels, zoomed to an hour around the clock.
      for (int c = 5; c <= 9; ++c) view.OnTickToggled(c);
      view.OnJump(-20 * 1000);
      view.OnMarkStart();
      view.OnJump(60 * 1000);
      view.OnMarkEnd();
      view.OnJump(-40 * 1000);
      view.View().SetView(view.Transport().NowMs() - 25 * 60 * 1000, 60 * 60 * 1000);
      QTest::qWait(3000);
      ok = Grab(view, out / "timeline-nine.png") && ok;
      view.accept();
    });
  };
  dialog.findChild<QPushButton*>("5040")->click();
  QTest::qWait(200);
  ok = Grab(dialog, out / "timeline-button.png") && ok;
  dialog.OnExit();
  return ok ? 0 : 1;
}

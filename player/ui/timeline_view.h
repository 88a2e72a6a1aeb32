// The timeline of a day: one row per channel 1..16 with the recordings drawn as bars on the
// day's clock (00:00-24:00 and the end of a recording that runs past midnight), hour marks
// that get finer when zoomed, a cursor at the playback time and the marked span. The mouse
// wheel zooms down to two minutes around the pointer; dragging pans; a click (or dragging
// the cursor) moves the playback time; a click on a row's head ticks or unticks the channel.
// Left and right arrow keys ask for the day before and after.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "player/timeline/day_index.h"

namespace pelvora {

class TimelineView : public QWidget {
 public:
  explicit TimelineView(QWidget* parent);

  std::function<void(int64_t ms)> onSeek;
  std::function<void(int channel)> onTickToggled;
  std::function<void(int delta)> onDayStep;

  void SetIndex(const timeline::DayIndex& index);
  void SetTicked(const std::vector<int>& ticked);
  void SetCursor(int64_t ms);
  void SetMarks(std::optional<int64_t> a, std::optional<int64_t> b);

  // The visible stretch of the day.
  void SetView(int64_t startMs, int64_t spanMs);
  int64_t ViewStart() const { return viewStart_; }
  int64_t ViewSpan() const { return viewSpan_; }
  int64_t DayEnd() const { return dayEnd_; }
  // Where a time is drawn and which time a column shows (in the widget's pixels).
  double XOfTime(int64_t ms) const;
  int64_t TimeAtX(double x) const;
  // The top of channel c's row, and the head column's width.
  int RowTop(int channel) const;
  int RowHeight() const;
  static constexpr int kHeadWidth = 96;
  static constexpr int kRulerHeight = 22;
  static constexpr int64_t kMinSpanMs = 2 * 60 * 1000;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Drag { kNone, kPending, kPan, kCursor };
  void ClampView();
  void PaintRuler(QPainter& p, int64_t step);
  int64_t TickStep() const;

  struct Bar {
    int channel;
    int64_t from, to;
    bool estimated, playable;
  };
  std::vector<Bar> bars_;
  std::vector<int> ticked_;
  int64_t cursor_ = 0;
  std::optional<int64_t> markA_, markB_;
  int64_t dayEnd_ = timeline::kDayMs;
  int64_t viewStart_ = 0;
  int64_t viewSpan_ = timeline::kDayMs;

  Drag drag_ = Drag::kNone;
  QPoint pressAt_;
  int64_t pressViewStart_ = 0;
};

// "HH:MM:SS.mmm" of a clock time of the day (hours past 24 go on counting).
QString ClockText(int64_t ms);

}  // namespace pelvora

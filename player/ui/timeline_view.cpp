/*
 * Draws one day's recordings as bars in one row per channel under a clock ruler, with a grid, a
 * midnight line, the marked span and the playback cursor, and turns mouse, wheel and arrow-key
 * input into the onSeek, onTickToggled and onDayStep callbacks. The visible stretch is viewStart_
 * plus viewSpan_ milliseconds, mapped linearly onto the columns right of the head column by
 * XOfTime and TimeAtX. ClampView keeps that stretch inside 0..dayEnd_. The owner pushes state
 * through SetIndex, SetTicked, SetCursor and SetMarks, and each of them repaints. A press starts a
 * drag that becomes a cursor drag, a pan, or a click that seeks on release.
 */
#include "player/ui/timeline_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "platform/qt/module_fonts.h"

namespace pelvora {

namespace {

const QColor kRowEven(250, 250, 250);
const QColor kRowOdd(238, 240, 243);
const QColor kRowTicked(255, 246, 204);
const QColor kRuler(208, 211, 216);
const QColor kGrid(196, 199, 204);
const QColor kBar(46, 139, 87);
const QColor kBarEstimated(120, 180, 140);
const QColor kBarUnreadable(176, 96, 96);
const QColor kCursor(220, 30, 30);
const QColor kMarks(60, 110, 220, 60);
const QColor kMarkLine(40, 80, 200);
const QColor kHead(226, 228, 232);

// Steps between marks on the ruler, from a minute to two hours.
constexpr int64_t kSteps[] = {60'000,  120'000,   300'000,   600'000,
                              900'000, 1'800'000, 3'600'000, 7'200'000};

}  // namespace

// Negative times print as zero and hours are not wrapped: 90'061'005 ms gives 25 h, 1 min, 1 s and
// 5 ms, "25:01:01.005".
QString ClockText(int64_t ms) {
  ms = std::max<int64_t>(0, ms);
  const int64_t h = ms / 3'600'000, m = ms / 60'000 % 60, s = ms / 1000 % 60, f = ms % 1000;
  return QString::asprintf("%02lld:%02lld:%02lld.%03lld", static_cast<long long>(h),
                           static_cast<long long>(m), static_cast<long long>(s),
                           static_cast<long long>(f));
}

TimelineView::TimelineView(QWidget* parent) : QWidget(parent) {
  // Strong focus lets the arrow keys reach keyPressEvent; with mouse tracking off, mouseMoveEvent
  // only arrives while a button is held.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setFont(platform::FontWithFamilies({u"SimSun", u"宋体", u"WenQuanYi Zen Hei"}, 12));
}

void TimelineView::SetIndex(const timeline::DayIndex& index) {
  // Bars are rebuilt from the index on every call, so refreshed indexes replace earlier bars
  // rather than adding to them.
  bars_.clear();
  for (const timeline::DayFile& f : index.Files())
    bars_.push_back({f.channel, f.startMs, f.endMs, f.estimated, f.Playable()});
  const int64_t end = index.EndMs();
  if (end != dayEnd_) {
    // Read before dayEnd_ changes: a view that showed the whole day keeps showing the whole new
    // day, any other view keeps its place and is only clamped.
    const bool whole = viewStart_ == 0 && viewSpan_ == dayEnd_;
    dayEnd_ = end;
    if (whole) viewSpan_ = dayEnd_;
    ClampView();
  }
  update();
}

void TimelineView::SetTicked(const std::vector<int>& ticked) {
  ticked_ = ticked;
  update();
}

void TimelineView::SetCursor(int64_t ms) {
  if (ms == cursor_) return;
  cursor_ = ms;
  // Playback that leaves the visible stretch turns the page, unless the operator drags.
  if (drag_ == Drag::kNone && (ms < viewStart_ || ms > viewStart_ + viewSpan_)) {
    // Puts the cursor a tenth of the span from the left edge. With a 600'000 ms span it lands
    // 60'000 ms after the new start. Skipped during any press or drag, so the view does not jump
    // under the pointer.
    viewStart_ = ms - viewSpan_ / 10;
    ClampView();
  }
  update();
}

void TimelineView::SetMarks(std::optional<int64_t> a, std::optional<int64_t> b) {
  markA_ = a;
  markB_ = b;
  update();
}

void TimelineView::SetView(int64_t startMs, int64_t spanMs) {
  viewStart_ = startMs;
  viewSpan_ = spanMs;
  ClampView();
  update();
}

void TimelineView::ClampView() {
  // The span is clamped first, because the upper bound for the start depends on it; the stretch
  // then never reaches past dayEnd_.
  viewSpan_ = std::clamp(viewSpan_, kMinSpanMs, dayEnd_);
  viewStart_ = std::clamp<int64_t>(viewStart_, 0, dayEnd_ - viewSpan_);
}

double TimelineView::XOfTime(int64_t ms) const {
  // At least one pixel wide, so a very narrow widget never divides by zero. Example: width 1096
  // gives w = 1000; with start 0 and span 3'600'000, ms 1'800'000 maps to 96 + 500 = 596.
  const double w = std::max(1, width() - kHeadWidth);
  return kHeadWidth + static_cast<double>(ms - viewStart_) * w / static_cast<double>(viewSpan_);
}

int64_t TimelineView::TimeAtX(double x) const {
  const double w = std::max(1, width() - kHeadWidth);
  // The inverse of XOfTime, rounded to whole milliseconds; columns outside the rows give times
  // outside the view.
  return viewStart_ + std::llround((x - kHeadWidth) * static_cast<double>(viewSpan_) / w);
}

int TimelineView::RowHeight() const {
  // Never below 8 pixels, so on a short widget the lower rows run past the bottom edge.
  return std::max(8, (height() - kRulerHeight) / timeline::kChannels);
}

int TimelineView::RowTop(int channel) const {
  // Channels count from 1, so channel 1's row starts right under the ruler.
  return kRulerHeight + (channel - 1) * RowHeight();
}

int64_t TimelineView::TickStep() const {
  // Marks at least 64 pixels apart.
  const double perPixel = static_cast<double>(viewSpan_) / std::max(1, width() - kHeadWidth);
  for (int64_t s : kSteps)
    if (static_cast<double>(s) / perPixel >= 64) return s;
  // No step is wide enough, so the two-hour step is used and marks may sit closer than 64 pixels.
  // Example: a whole day over 1000 pixels is 86'400 ms per pixel and needs a step of at least
  // 5'529'600 ms, which only the two-hour step meets; a one-hour view over 1000 pixels picks
  // 300'000.
  return kSteps[std::size(kSteps) - 1];
}

void TimelineView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int rowH = RowHeight();
  const int right = width();
  // Layers are painted back to front: rows, grid, midnight, marks, bars, heads, ruler, then the
  // cursor on top of everything.
  const int64_t step = TickStep();

  // Rows, ticked ones highlighted, and the grid of the ruler's marks.
  for (int c = 1; c <= timeline::kChannels; ++c) {
    const bool ticked = std::find(ticked_.begin(), ticked_.end(), c) != ticked_.end();
    p.fillRect(QRect(kHeadWidth, RowTop(c), right - kHeadWidth, rowH),
               ticked ? kRowTicked : (c % 2 ? kRowEven : kRowOdd));
  }
  p.setPen(kGrid);
  // Starts at the step multiple at or before viewStart_, so marks fall on round clock times; marks
  // left of the head column are skipped.
  for (int64_t t = (viewStart_ / step) * step; t <= viewStart_ + viewSpan_; t += step) {
    const int x = static_cast<int>(std::lround(XOfTime(t)));
    if (x >= kHeadWidth) p.drawLine(x, kRulerHeight, x, kRulerHeight + rowH * 16);
  }
  // Only a day whose recordings run past midnight gets the dashed line.
  if (dayEnd_ > timeline::kDayMs) {
    // Midnight: what lies right of it was recorded on the next day, in files of this one.
    QPen dash(kGrid.darker(140), 1, Qt::DashLine);
    p.setPen(dash);
    const int x = static_cast<int>(std::lround(XOfTime(timeline::kDayMs)));
    p.drawLine(x, kRulerHeight, x, kRulerHeight + rowH * 16);
  }

  // Marked span.
  if (markA_ || markB_) {
    // With one mark set, both ends take its value and a one-pixel span is drawn there; the two
    // marks may be in either order.
    const int64_t a = markA_.value_or(*markB_), b = markB_.value_or(*markA_);
    const double xa = XOfTime(std::min(a, b)), xb = XOfTime(std::max(a, b));
    p.fillRect(QRectF(xa, kRulerHeight, std::max(1.0, xb - xa), rowH * 16), kMarks);
    p.setPen(kMarkLine);
    for (double x : {xa, xb}) p.drawLine(QPointF(x, 0), QPointF(x, kRulerHeight + rowH * 16));
  }

  // Bars: solid where the time stamps tell the span, lighter and hatched where it is a guess
  // (not read yet, or no usable time stamps), red-grey for files the player cannot open.
  p.setClipRect(QRect(kHeadWidth, kRulerHeight, right - kHeadWidth, rowH * 16));
  for (const Bar& b : bars_) {
    // Bars entirely outside the visible stretch are skipped.
    if (b.to < viewStart_ || b.from > viewStart_ + viewSpan_) continue;
    // Ends are clamped just past the drawing area so far off-screen times give no huge
    // coordinates; the width of at least one pixel keeps very short recordings visible.
    const double x0 = std::max<double>(kHeadWidth - 1, XOfTime(b.from));
    const double x1 = std::min<double>(right + 1, XOfTime(b.to));
    const QRectF r(x0, RowTop(b.channel) + 2, std::max(1.0, x1 - x0), rowH - 4);
    // Unplayable wins over estimated, so an estimated file that cannot be opened is drawn in
    // red-grey.
    if (!b.playable) {
      p.fillRect(r, kBarUnreadable);
    } else if (b.estimated) {
      p.fillRect(r, kBarEstimated);
      p.fillRect(r, QBrush(kBar, Qt::BDiagPattern));
    } else {
      p.fillRect(r, kBar);
    }
  }
  // Clipping ends here so the heads can be drawn over the left column.
  p.setClipping(false);

  // Heads: tick box, channel, the pane a ticked channel plays in.
  p.fillRect(QRect(0, 0, kHeadWidth, height()), kHead);
  for (int c = 1; c <= timeline::kChannels; ++c) {
    const int top = RowTop(c);
    // An 11-pixel tick box centred in the row; a ticked row gets a check drawn as two lines.
    const QRect box(6, top + (rowH - 11) / 2, 11, 11);
    p.setPen(QColor(80, 82, 86));
    p.setBrush(Qt::white);
    p.drawRect(box);
    const auto it = std::find(ticked_.begin(), ticked_.end(), c);
    if (it != ticked_.end()) {
      p.setPen(QPen(QColor(20, 20, 20), 2));
      p.drawLine(box.left() + 2, box.center().y(), box.center().x() - 1, box.bottom() - 2);
      p.drawLine(box.center().x() - 1, box.bottom() - 2, box.right() - 2, box.top() + 2);
    }
    p.setPen(Qt::black);
    p.drawText(QRect(22, top, 48, rowH), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromUtf16(u"通道%1").arg(c, 2, 10, QLatin1Char('0')));
    if (it != ticked_.end()) {
      // The badge is the channel's position in ticked_ plus one, so the order of ticking decides
      // which pane it plays in.
      const int pane = static_cast<int>(it - ticked_.begin()) + 1;
      const QRect badge(72, top + (rowH - 13) / 2, 18, 13);
      p.fillRect(badge, QColor(58, 86, 128));
      p.setPen(Qt::white);
      p.drawText(badge, Qt::AlignCenter, QString::number(pane));
    }
  }
  p.setPen(kGrid.darker(120));
  p.drawLine(kHeadWidth - 1, 0, kHeadWidth - 1, height());

  // Painted after the heads; the ruler fills only right of the head column and writes the column
  // title in the corner.
  PaintRuler(p, step);

  // Cursor.
  const double xc = XOfTime(cursor_);
  // The cursor is drawn only while its column is within the rows, one pixel of slack on each side.
  if (xc >= kHeadWidth - 1 && xc <= right + 1) {
    p.setPen(QPen(kCursor, 2));
    p.drawLine(QPointF(xc, kRulerHeight - 6), QPointF(xc, kRulerHeight + rowH * 16));
    QPolygonF handle;
    handle << QPointF(xc - 6, 0) << QPointF(xc + 6, 0) << QPointF(xc, kRulerHeight - 6);
    p.setPen(Qt::NoPen);
    p.setBrush(kCursor);
    p.drawPolygon(handle);
  }
}

void TimelineView::PaintRuler(QPainter& p, int64_t step) {
  p.fillRect(QRect(kHeadWidth, 0, width() - kHeadWidth, kRulerHeight), kRuler);
  p.setPen(QColor(40, 40, 40));
  for (int64_t t = (viewStart_ / step) * step; t <= viewStart_ + viewSpan_; t += step) {
    const int x = static_cast<int>(std::lround(XOfTime(t)));
    if (x < kHeadWidth) continue;
    p.drawLine(x, kRulerHeight - 6, x, kRulerHeight - 1);
    // Hours are not wrapped, so marks after midnight read 24:00, 25:00 and on.
    const int64_t h = t / 3'600'000, m = t / 60'000 % 60;
    p.drawText(
        QRect(x + 3, 1, 60, kRulerHeight - 4), Qt::AlignLeft | Qt::AlignVCenter,
        QString::asprintf("%02lld:%02lld", static_cast<long long>(h), static_cast<long long>(m)));
  }
  p.setPen(QColor(60, 60, 60));
  p.drawText(QRect(4, 0, kHeadWidth - 8, kRulerHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QString::fromUtf16(u"通道"));
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const QPoint pt = event->position().toPoint();
  // Clicks in the head column never start a drag; only those below the ruler toggle a channel.
  if (pt.x() < kHeadWidth) {
    if (pt.y() >= kRulerHeight) {
      // Row from y: with rows of 17 pixels, y = 62 gives (62 - 22) / 17 + 1 = 3.
      const int c = (pt.y() - kRulerHeight) / RowHeight() + 1;
      if (c >= 1 && c <= timeline::kChannels && onTickToggled) onTickToggled(c);
    }
    return;
  }
  pressAt_ = pt;
  pressViewStart_ = viewStart_;
  // Within 5 pixels of the cursor the cursor is grabbed; otherwise the press is pending until
  // movement tells a click from a pan. The view start is kept so the pan is measured from the
  // press.
  drag_ = std::abs(XOfTime(cursor_) - pt.x()) <= 5 ? Drag::kCursor : Drag::kPending;
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (drag_ == Drag::kCursor) {
    // Seeks on every move while the cursor is dragged; the view stays put because SetCursor does
    // not turn the page during a drag.
    if (onSeek) onSeek(std::clamp<int64_t>(TimeAtX(pt.x()), 0, dayEnd_));
    return;
  }
  // Only horizontal movement of more than 3 pixels turns a pending press into a pan.
  if (drag_ == Drag::kPending && std::abs(pt.x() - pressAt_.x()) > 3) drag_ = Drag::kPan;
  if (drag_ == Drag::kPan) {
    const double perPixel = static_cast<double>(viewSpan_) / std::max(1, width() - kHeadWidth);
    // Dragging right brings earlier times into view: at 3600 ms per pixel, 100 pixels move the
    // start 360'000 ms back.
    viewStart_ = pressViewStart_ - std::llround((pt.x() - pressAt_.x()) * perPixel);
    ClampView();
    update();
  }
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
  const Drag was = drag_;
  // Reset before the button check, so any release ends the drag.
  drag_ = Drag::kNone;
  if (event->button() != Qt::LeftButton) return;
  // A pending press released is a click and seeks there, a cursor drag seeks once more at its end,
  // and a pan seeks nothing.
  if ((was == Drag::kPending || was == Drag::kCursor) && onSeek)
    onSeek(std::clamp<int64_t>(TimeAtX(event->position().x()), 0, dayEnd_));
}

void TimelineView::wheelEvent(QWheelEvent* event) {
  // 120 units of angle delta count as one notch; zero vertical delta returns without accepting the
  // event.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  const double x = std::max<double>(kHeadWidth, event->position().x());
  const int64_t at = TimeAtX(x);
  // One notch up turns a 3'600'000 ms span into 2'880'000; one notch down multiplies it by 1.25.
  const double factor = std::pow(0.8, notches);  // up zooms in
  const int64_t span = std::clamp<int64_t>(std::llround(static_cast<double>(viewSpan_) * factor),
                                           kMinSpanMs, dayEnd_);
  // The time under the pointer stays under it.
  const double w = std::max(1, width() - kHeadWidth);
  viewSpan_ = span;
  // The new start puts the time under the pointer back under it, unless ClampView moves it at
  // either end of the day.
  viewStart_ = at - std::llround((x - kHeadWidth) * static_cast<double>(span) / w);
  ClampView();
  update();
  event->accept();
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
  // Without an onDayStep callback the arrows go to QWidget's handler.
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && onDayStep) {
    onDayStep(event->key() == Qt::Key_Left ? -1 : 1);
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace pelvora

// The dialog's "时间轴回放": the timeline view of the date in the date control, as a window
// over the dialog in the dialog's current layout. The dialog itself is left as it is: its
// panes, list and search date are not touched.
#include <QDateEdit>
#include <QScreen>

#include "player/ui/playback_dialog.h"
#include "player/ui/timeline_window.h"

namespace pelvora {

void PlaybackDialog::OnTimeline() {
  const QDate date = datePicker_->date();
  win::SYSTEMTIME day{};
  day.wYear = static_cast<uint16_t>(date.year());
  day.wMonth = static_cast<uint16_t>(date.month());
  day.wDay = static_cast<uint16_t>(date.day());
  TimelineWindow view(day, layout_, driveIndex_, this);
  // Over the dialog, as large as the screen allows.
  const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 860);
  const QSize size(std::min(1280, area.width()), std::min(860, area.height()));
  view.resize(size.expandedTo(view.minimumSize()));
  view.move(area.center() - QPoint(view.width() / 2, view.height() / 2));
  if (beforeTimelineRuns) beforeTimelineRuns(view);
  view.exec();
}

}  // namespace pelvora

/*
 * Builds the frameless playback dialog, paints its background picture, and turns mouse presses
 * into pane selection and layout switches. It also drives the one-second refresh of the current
 * pane's clock, frame count and slider. The constructor registers the dialog's platform window as
 * the module-wide target of end-of-file messages, and the destructor closes every player before
 * clearing that registration. The refresh runs only between StartRefresh and StopRefresh, and
 * timerId_ is 0 whenever it is stopped. List cells are read back as GBK cut at whole characters,
 * and the search date moves between the member and the date picker in both directions.
 */
#include "player/ui/playback_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QTableWidget>
#include <QTimerEvent>

#include "platform/clock.h"
#include "platform/prompt.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/gbk_qt.h"
#include "platform/qt/module_fonts.h"
#include "platform/qt/widget_window.h"
#include "player/library/background_copy.h"
#include "player/ui/background_art.h"
#include "player/ui/export_panel.h"
#include "player/ui/library_panel.h"
#include "player/ui/module_window.h"
#include "player/ui/skin_slider.h"
#include "player/ui/status_text.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {

constexpr int kRefreshTimerId = 1;
constexpr int kRefreshPeriodMs = 1000;

PlaybackDialog::PlaybackDialog(int driveIndex) : QDialog(nullptr), driveIndex_(driveIndex) {
  win::GetLocalTime(&searchDate_);
  setObjectName(QStringLiteral("102"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral(u"数字监控录像回放"));
  setFont(platform::FontWithFamilies({u"SimSun", u"宋体", u"WenQuanYi Zen Hei"}, 12));
  setFixedSize(platform::DuToPx(684), platform::DuToPx(512));
  // The background picture covers the client area; nothing is erased under it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Painted once here; paintEvent only copies it.
  background_ = PaintBackground();

  CreateControls();
  SearchDateToControl();
  CreateVideoWindows();
  // End-of-file messages go to OnPlaybackEnd; every other message is dropped.
  window_ = std::make_unique<platform::WidgetWindow>(
      this, [this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (message == WM_PLAYBACK_END) OnPlaybackEnd(wParam, lParam);
      });
  // From here on, panes can hand DialogWindow() to the media library as the target of the
  // end-of-file message.
  SetDialogWindow(window_.get());
  slider_->setValue(0);
  progress_->setRange(1, 100);
  InitChannelFilter();
  InitRecordingList();
  // The library and export panels are built after the controls and the list exist.
  library_ = std::make_unique<LibraryPanel>(*this);
  export_ = std::make_unique<ExportPanel>(*this);
  // Box 5015 starts checked, and the four Quad panes are placed and shown, matching layout_'s Quad
  // default.
  checks_[5015]->setChecked(true);
  for (int i = 0; i < 4; ++i) PlaceVideoWindow(i, kQuadRects[static_cast<size_t>(i)], true);
  // Runs last, because every control it looks up with at() must already exist.
  ConnectCommands();
}

PlaybackDialog::~PlaybackDialog() {
  // Players go before the windows they draw into and post to.
  StopRefresh();
  for (PlayerPane& pane : panes_) pane.ClosePlayer();
  // Cleared only if it still points at this dialog's window, so a registration made by another
  // window is left in place.
  if (DialogWindow() == window_.get()) SetDialogWindow(nullptr);
}

int PlaybackDialog::DoModal() {
  return exec();
}

platform::Window* PlaybackDialog::WindowHandle() const {
  return window_.get();
}

void PlaybackDialog::PlaceVideoWindow(int index, const win::RECT& r, bool show) {
  QWidget* w = videoWidgets_.at(static_cast<size_t>(index));
  w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (show) w->show();
}

void PlaybackDialog::BlackenPane(int index) {
  if (platform::Window* w = videoWindows_.at(static_cast<size_t>(index))) w->Invalidate(false);
}

void PlaybackDialog::SetLabel(int id, const std::string& gbk) {
  labels_.at(id)->setText(platform::QFromGbk(gbk));
}

// ---- Painting and mouse ----

void PlaybackDialog::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, background_);
}

void PlaybackDialog::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pt = event->position().toPoint();
    OnLButtonDown(pt.x(), pt.y());
  }
  QDialog::mousePressEvent(event);
}

void PlaybackDialog::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const QPoint pt = event->position().toPoint();
    OnLButtonDblClk(pt.x(), pt.y());
  }
  // Not passed on: the toolkit's default handling runs the press handler again, which would
  // select the pane under the pointer in the layout just switched to. The first click of the
  // double-click has already made its selection.
  event->accept();
}

void PlaybackDialog::timerEvent(QTimerEvent* event) {
  if (event->timerId() == refreshTimer_.timerId()) OnRefreshTimer();
  QDialog::timerEvent(event);
}

// ---- Status panel and refresh ----

void PlaybackDialog::RefreshStatusPanel() {
  PlayerPane& p = CurrentPane();
  SetLabel(5008, FormatWindowLabel(current_));
  pathEdit_->setText(platform::QFromGbk(p.path()));
  pathEdit_->setCursorPosition(0);  // a long path shows its beginning
  SetLabel(5021, FormatSpeed(p.speed()));
  // Without a player, the counters show their empty text and the clocks show zero, and no player
  // call is made.
  if (!p.HasPlayer()) {
    SetLabel(1057, kNoFrames);
    SetLabel(1056, kNoFrames);
    SetLabel(1020, FormatClock(0u));
    SetLabel(1021, FormatClock(0u));
    return;
  }
  SetLabel(1056, FormatFrames(RODIVODOD_FileGetTotalFrame(p.player())));
  SetLabel(1021, FormatClock(p.totalHours(), p.totalMinutes(), p.totalSecondsPart()));
  SetLabel(1020, FormatClock(PlayedPosition(RODIVODOD_FileGetPlayedTime(p.player()))));
}

void PlaybackDialog::StartRefresh() {
  // Restarting rereads the current pane's length into the slider range. timerId_ then reads 1
  // until StopRefresh sets it back to 0.
  StopRefresh();
  slider_->setRange(1, CurrentPane().totalSeconds());
  refreshTimer_.start(kRefreshPeriodMs, this);
  timerId_ = kRefreshTimerId;
}

void PlaybackDialog::StopRefresh() {
  // Does nothing when already stopped, which lets StartRefresh call it every time.
  if (timerId_ == 0) return;
  refreshTimer_.stop();
  timerId_ = 0;
}

void PlaybackDialog::OnRefreshTimer() {
  PlayerPane& p = CurrentPane();
  // A paused or stopped pane keeps the clock and slider it last showed.
  if (p.state() != Playing) return;
  const uint32_t t = PlayedPosition(RODIVODOD_FileGetPlayedTime(p.player()));
  SetLabel(1020, FormatClock(t));
  SetLabel(1057, FormatFrames(RODIVODOD_FileGetPlayedFrame(p.player())));
  slider_->setValue(static_cast<int>(t));
}

int PlaybackDialog::OnPlaybackEnd(uintptr_t wParam, intptr_t) {
  const auto player = static_cast<int32_t>(wParam);
  // A handle of -1 matches no pane and returns -1 at once.
  if (player == -1) return -1;
  for (int i = 0; i < kPaneCount; ++i) {
    PlayerPane& pane = Pane(i);
    if (pane.player() != player) continue;
    pane.ClosePlayer();
    BlackenPane(i);
    // The slider and the refresh belong to the current pane, so only the end of that pane's file
    // resets them.
    if (i == current_) {
      StopRefresh();
      slider_->setValue(0);
    }
    return 1;
  }
  return -1;
}

// ---- Exit ----

void PlaybackDialog::OnExit() {
  // When the operator declines, the dialog stays open and nothing is closed.
  if (!ConfirmExit(fileJob_, this)) return;
  StopRefresh();
  for (PlayerPane& pane : panes_) pane.ClosePlayer();
  QDialog::done(win::IDCANCEL);
}

void PlaybackDialog::reject() {}

// ---- Recording list and search date ----

std::string PlaybackDialog::ListText(int row, int column, size_t maxBytes) const {
  // A row outside the list or an empty cell gives an empty string.
  if (row < 0 || row >= list_->rowCount()) return {};
  const QTableWidgetItem* item = list_->item(row, column);
  if (item == nullptr) return {};
  std::string text = platform::QToGbk(item->text());
  // Cut at whole characters: a GBK lead byte (0x81..0xFE) starts a two-byte character.
  size_t end = 0;
  while (end < text.size()) {
    // Example with maxBytes 3: for "ab" followed by a two-byte character, a and b bring end to 2.
    // The next character would make 4, which is more than 3, so "ab" is kept.
    const size_t len = static_cast<unsigned char>(text[end]) >= 0x81 ? 2 : 1;
    if (end + len > maxBytes) break;
    end += len;
  }
  // min keeps the cut inside the text when its last byte is a lead byte without a trail byte,
  // where end would pass the size by one.
  text.resize(std::min(end, text.size()));
  return text;
}

void PlaybackDialog::SearchDateToControl() {
  const win::SYSTEMTIME& t = searchDate_;
  datePicker_->setDateTime(QDateTime(QDate(t.wYear, t.wMonth, t.wDay),
                                     QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds)));
}

void PlaybackDialog::SearchDateFromControl() {
  const QDateTime dt = datePicker_->dateTime();
  searchDate_.wYear = static_cast<uint16_t>(dt.date().year());
  searchDate_.wMonth = static_cast<uint16_t>(dt.date().month());
  searchDate_.wDay = static_cast<uint16_t>(dt.date().day());
  // Qt numbers Monday 1 to Sunday 7; % 7 turns Sunday into 0, as SYSTEMTIME counts from Sunday.
  searchDate_.wDayOfWeek = static_cast<uint16_t>(dt.date().dayOfWeek() % 7);
  searchDate_.wHour = static_cast<uint16_t>(dt.time().hour());
  searchDate_.wMinute = static_cast<uint16_t>(dt.time().minute());
  searchDate_.wSecond = static_cast<uint16_t>(dt.time().second());
  searchDate_.wMilliseconds = static_cast<uint16_t>(dt.time().msec());
}

}  // namespace pelvora

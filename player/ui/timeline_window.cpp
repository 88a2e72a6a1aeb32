/*
 * Plays the ticked channels of one day side by side in the panes of a layout, with a side panel of
 * buttons and labels and a TimelineView below. Each command changes transport_ and then calls
 * Apply, which syncs the players' clock if the transport changed, assigns a channel to each pane,
 * updates the panes, the timeline and the labels. A 40 ms timer runs Beat, which takes new day
 * indexes from loader_, advances the transport, polls a running export and relists today's
 * recordings every 5 s before its own Apply. The constructor builds the controls before SyncPanes,
 * which needs the video windows, and the destructor stops the timer and the export before the
 * panes.
 */
#include "player/ui/timeline_window.h"

#include <QCheckBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/module_fonts.h"
#include "platform/qt/video_widget.h"
#include "player/timeline/clock_snapshot.h"
#include "player/timeline/span_export.h"
#include "player/ui/panel_label.h"
#include "player/ui/skin_button.h"
#include "player/ui/skin_colors.h"
#include "player/ui/snapshot_name.h"
#include "player/ui/timeline_panes.h"
#include "player/ui/timeline_view.h"
#include "tkl_player/TKL_Player.h"

namespace pelvora {

namespace {

constexpr int kBeatMs = 40;
// 5000 / 40 = 125 beats.
constexpr int kRefreshBeats = 5000 / kBeatMs;  // today's recordings are listed again every 5 s
constexpr int kMargin = 8;
constexpr int kPanelWidth = 300;
constexpr int kButtonH = 24;

// Control ids (object names), so that tests find the controls.
enum : int {
  // kDayAfter through kClose follow at 6102 to 6120; kSkipGaps is set apart at 6130.
  kDayBefore = 6101,
  kDayAfter,
  kPlay,
  kPause,
  kFaster,
  kSlower,
  kStepForward,
  kStepBack,
  kBackMinute,
  kBack10s,
  kAhead10s,
  kAheadMinute,
  kSingle,
  kQuad,
  kNine,
  kSnapshot,
  kMarkStart,
  kMarkEnd,
  kExport,
  kClose,
  kSkipGaps = 6130,
};

struct ButtonSpec {
  int id;
  const char16_t* text;
};

// Every id here becomes a SkinButton in CreateControls; PlaceControls, not this order, sets where
// each one sits.
constexpr ButtonSpec kButtons[] = {
    {kDayBefore, u"◀ 前一天"}, {kDayAfter, u"后一天 ▶"},    {kPlay, u"播放"},
    {kPause, u"暂停"},         {kFaster, u"加快"},          {kSlower, u"放慢"},
    {kStepBack, u"单步向后"},  {kStepForward, u"单步向前"}, {kBackMinute, u"-1分"},
    {kBack10s, u"-10秒"},      {kAhead10s, u"+10秒"},       {kAheadMinute, u"+1分"},
    {kSingle, u"单画面"},      {kQuad, u"四画面"},          {kNine, u"九画面"},
    {kSnapshot, u"抓图"},      {kMarkStart, u"标记起点"},   {kMarkEnd, u"标记终点"},
    {kExport, u"导出MP4"},     {kClose, u"返回录像检索"},
};

// Rows of buttons in the side panel, from the top (after the date and the clock).
constexpr int kRows[][4] = {
    {kPlay, kPause, kFaster, kSlower},
    {kStepBack, kStepForward, 0, 0},
    {kBackMinute, kBack10s, kAhead10s, kAheadMinute},
    {kSingle, kQuad, kNine, 0},
    {kSnapshot, kMarkStart, kMarkEnd, 0},
};

QString Text(const char16_t* s) {
  return QString::fromUtf16(s);
}

timeline::Day DayOf(const win::SYSTEMTIME& t) {
  // Only the date is kept; the time of day is dropped, so two times of the same day compare equal.
  return {t.wYear, t.wMonth, t.wDay};
}

void Message(QWidget* owner, const char* text, const char* caption, unsigned icon) {
  // A box with only an OK button and the given icon.
  platform::Prompts().MessageBox(owner, text, caption, win::MB_OK | icon);
}

}  // namespace

TimelineWindow::TimelineWindow(const win::SYSTEMTIME& date, LayoutMode layout, int driveIndex,
                               QWidget* parent)
    : QDialog(parent), day_(DayOf(date)), driveIndex_(driveIndex) {
  setObjectName(QString::number(6100));
  setWindowTitle(Text(u"时间轴回放"));
  setFont(platform::FontWithFamilies({u"SimSun", u"宋体", u"WenQuanYi Zen Hei"}, 12));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(1024, 720);
  // Controls come first: the layout and the pane windows below are taken from video_.
  CreateControls();
  video_->SetLayout(layout);
  std::array<platform::Window*, timeline::kPanes> windows{};
  for (int i = 0; i < kPaneCount; ++i) windows[static_cast<size_t>(i)] = video_->Video(i);
  // One window per pane goes to SyncPanes, which the destructor resets before Qt deletes the child
  // windows.
  panes_ = std::make_unique<timeline::SyncPanes>(windows);
  resize(1280, 860);
  // The first day is requested before the timer starts, so the first Beat can already find its
  // index.
  LoadDay(day_);
  timer_.start(kBeatMs, this);
}

TimelineWindow::~TimelineWindow() {
  // Stopped first so no Beat runs on members being torn down.
  timer_.stop();
  export_.reset();  // cancels and waits
  panes_.reset();   // players go before the windows they draw into
}

void TimelineWindow::CreateControls() {
  video_ = new TimelinePanes(this);
  video_->setObjectName(QString::number(6170));
  video_->onSelect = [this](int pane) { OnSelectPane(pane); };
  // A double-click shows the pane alone, and all panes again.
  video_->onDoubleClick = [this](int pane) {
    OnSelectPane(pane);
    // Double-clicking in a multi-pane layout shows that pane alone; in Single it goes back to Nine
    // when more than four channels are ticked, otherwise Quad.
    if (video_->Layout() != Single)
      OnLayout(Single);
    else
      OnLayout(transport_.Ticked().size() > 4 ? Nine : Quad);
  };

  view_ = new TimelineView(this);
  view_->setObjectName(QString::number(6160));
  view_->onSeek = [this](int64_t ms) { OnSeek(ms); };
  view_->onTickToggled = [this](int c) { OnTickToggled(c); };
  view_->onDayStep = [this](int d) { OnDay(d); };

  for (const ButtonSpec& b : kButtons) {
    auto* button = new SkinButton(b.id, Text(b.text), this);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::NoFocus);  // keys stay with the timeline
    buttons_[b.id] = button;
  }
  const auto on = [this](int id, auto fn) {
    // `this` as context ends each connection with the window; at() throws for an id missing from
    // kButtons.
    connect(buttons_.at(id), &QPushButton::clicked, this, fn);
  };
  on(kDayBefore, [this] { OnDay(-1); });
  on(kDayAfter, [this] { OnDay(1); });
  on(kPlay, [this] { OnPlay(); });
  on(kPause, [this] { OnPause(); });
  on(kFaster, [this] { OnFaster(); });
  on(kSlower, [this] { OnSlower(); });
  on(kStepForward, [this] { OnStepForward(); });
  on(kStepBack, [this] { OnStepBack(); });
  on(kBackMinute, [this] { OnJump(-60'000); });
  on(kBack10s, [this] { OnJump(-10'000); });
  on(kAhead10s, [this] { OnJump(10'000); });
  on(kAheadMinute, [this] { OnJump(60'000); });
  on(kSingle, [this] { OnLayout(Single); });
  on(kQuad, [this] { OnLayout(Quad); });
  on(kNine, [this] { OnLayout(Nine); });
  on(kSnapshot, [this] { OnSnapshot(); });
  on(kMarkStart, [this] { OnMarkStart(); });
  on(kMarkEnd, [this] { OnMarkEnd(); });
  on(kExport, [this] { OnExport(); });
  on(kClose, [this] { accept(); });

  skipGaps_ = new PanelCheckBox(kSkipGaps, Text(u"跳过空白"), this);
  // Checked before the connect, so this first state reaches no handler.
  skipGaps_->setChecked(true);
  skipGaps_->setFocusPolicy(Qt::NoFocus);
  connect(skipGaps_, &QCheckBox::toggled, this, [this](bool on) { OnSkipGaps(on); });

  dateLabel_ = new PanelLabel(6140, QString(), this, Qt::AlignCenter);
  dateLabel_->setFont(platform::FontWithFamilies({u"WenQuanYi Zen Hei", u"SimSun"}, 18));
  clockLabel_ = new PanelLabel(6141, QString(), this, Qt::AlignCenter);
  clockLabel_->setFont(platform::FontWithFamilies({u"DejaVu Sans Mono", u"WenQuanYi Zen Hei"}, 30));
  stateLabel_ = new PanelLabel(6142, QString(), this, Qt::AlignCenter);
  marksLabel_ = new PanelLabel(6143, QString(), this, Qt::AlignLeft | Qt::AlignVCenter);
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QString::number(6150));
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);
  progress_->hide();
}

void TimelineWindow::PlaceControls() {
  // The timeline gets the ruler, sixteen rows of 17 pixels and 2 pixels of slack: 22 + 272 + 2 =
  // 296.
  const int th = TimelineView::kRulerHeight + 16 * 17 + 2;
  const int w = width(), h = height();
  view_->setGeometry(kMargin, h - kMargin - th, w - 2 * kMargin, th);
  // The video area takes the upper left, leaving the panel's width and three margins.
  video_->setGeometry(kMargin, kMargin, w - kPanelWidth - 3 * kMargin, h - th - 3 * kMargin);
  const int x0 = w - kPanelWidth - kMargin;
  int y = kMargin;
  dateLabel_->setGeometry(x0, y, kPanelWidth, 28);
  y += 32;
  buttons_[kDayBefore]->setGeometry(x0 + 20, y, 120, kButtonH);
  buttons_[kDayAfter]->setGeometry(x0 + kPanelWidth - 140, y, 120, kButtonH);
  y += kButtonH + 10;
  clockLabel_->setGeometry(x0, y, kPanelWidth, 44);
  y += 46;
  stateLabel_->setGeometry(x0, y, kPanelWidth, 20);
  y += 28;
  // Four buttons with 6-pixel gaps: (300 - 18) / 4 = 70 pixels each.
  const int bw = (kPanelWidth - 3 * 6) / 4;
  for (const auto& row : kRows) {
    for (int i = 0; i < 4; ++i)
      if (row[i] != 0) buttons_[row[i]]->setGeometry(x0 + i * (bw + 6), y, bw, kButtonH);
    y += kButtonH + 8;
    // The skip-gaps box sits under the row of jump buttons.
    if (row[0] == kBackMinute) {
      skipGaps_->setGeometry(x0, y, 120, 18);
      y += 26;
    }
  }
  buttons_[kExport]->setGeometry(x0, y, bw, kButtonH);
  progress_->setGeometry(x0 + bw + 6, y + 5, kPanelWidth - bw - 6, kButtonH - 10);
  y += kButtonH + 6;
  marksLabel_->setGeometry(x0, y, kPanelWidth, 20);
  // Aligned with the bottom of the video area rather than with the buttons above it.
  buttons_[kClose]->setGeometry(x0, video_->geometry().bottom() - kButtonH - 2, kPanelWidth,
                                kButtonH + 2);
}

void TimelineWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceControls();
}

void TimelineWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The whole window is filled because WA_OpaquePaintEvent is set; the frame spans the panel as
  // tall as the video area.
  p.fillRect(rect(), kFieldGrey);
  const QRect panel(width() - kPanelWidth - kMargin - 4, kMargin - 4, kPanelWidth + 8,
                    video_->geometry().height() + 8);
  DrawOuterEdge(p, panel, false);
}

void TimelineWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
      // The buttons take no focus, so keys come here unless the timeline has focus and handles the
      // arrows itself through onDayStep.
      OnDay(event->key() == Qt::Key_Left ? -1 : 1);
      return;
    case Qt::Key_Space:
      transport_.Playing() ? OnPause() : OnPlay();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TimelineWindow::timerEvent(QTimerEvent* event) {
  // Only this window's timer drives Beat; the event still goes to QDialog.
  if (event->timerId() == timer_.timerId()) Beat();
  QDialog::timerEvent(event);
}

// ---- Day ----

void TimelineWindow::LoadDay(const timeline::Day& day) {
  // loaded_ stays false until the loader delivers this day's index; playback pauses and marks are
  // cleared in the window and the view. Apply runs at once so the labels show the reading state.
  day_ = day;
  loaded_ = false;
  transport_.Pause();
  markA_.reset();
  markB_.reset();
  view_->SetMarks(markA_, markB_);
  loader_.Load(day);
  dateLabel_->setText(QDate(day.year, day.month, day.day).toString(Text(u"yyyy年M月d日")));
  Apply();
}

void TimelineWindow::OnDay(int delta) {
  // Reached from the day buttons, the window's arrow keys and the timeline's.
  LoadDay(timeline::AddDays(day_, delta));
}

// ---- Beat ----

void TimelineWindow::Beat() {
  // Yields an index only when the loader has one newer than the count in seen_.
  if (std::optional<timeline::DayIndex> index = loader_.Take(&seen_)) {
    if (!loaded_) {
      // The first index of a day sets the day; later ones for the same day, from refreshes, go
      // through UpdateIndex.
      transport_.SetDay(*index);
      // Opening a day with nothing ticked ticks the first channels that have recordings,
      // as many as the layout shows.
      if (transport_.Ticked().empty()) {
        // Channels go in ascending order, stopping at the layout's value and at least one;
        // PlaylistOf needs the day set above, and the day is set again once the ticks are in
        // place.
        for (int c = 1; c <= timeline::kChannels; ++c)
          if (!transport_.PlaylistOf(c).Segments().empty() &&
              transport_.Ticked().size() < static_cast<size_t>(std::max<int>(1, video_->Layout())))
            transport_.Tick(c);
        transport_.SetDay(*index);
      }
      loaded_ = true;
    } else {
      transport_.UpdateIndex(*index);
    }
    view_->SetIndex(*index);
  }
  transport_.Update();
  // FinishExport resets export_, so a finished export gets no progress update after it.
  if (export_ && export_->Done()) FinishExport();
  if (export_) progress_->setValue(export_->Percent());
  // A recording being written now grows: today's folder is listed again now and then.
  if (++beats_ % kRefreshBeats == 0) {
    win::SYSTEMTIME now;
    win::GetLocalTime(&now);
    if (DayOf(now) == day_) loader_.Refresh();
  }
  Apply();
}

void TimelineWindow::AssignPanes() {
  const std::vector<int>& ticked = transport_.Ticked();
  for (int i = 0; i < kPaneCount; ++i) {
    int c = 0;
    // A pane stays at channel 0 before the index arrives, while hidden, or when fewer channels are
    // ticked than its index needs.
    if (loaded_ && video_->PaneVisible(i)) {
      // Single shows the ticked channel at the current pane's position; other layouts map pane i
      // to the i-th ticked channel. With ticked {3, 7} in Quad, panes 0 and 1 show 3 and 7, the
      // rest 0.
      const size_t k = static_cast<size_t>(video_->Layout() == Single ? video_->Current() : i);
      if (k < ticked.size()) c = ticked[k];
    }
    channels_[static_cast<size_t>(i)] = c;
  }
}

void TimelineWindow::Apply() {
  // appliedChanges_ starts at all ones, so the first Apply always syncs the clock.
  if (transport_.Changes() != appliedChanges_) {
    panes_->SyncClock(transport_.Clock());
    appliedChanges_ = transport_.Changes();
  }
  AssignPanes();
  panes_->Update(transport_, channels_);
  for (int i = 0; i < kPaneCount; ++i)
    video_->SetChannel(i, channels_[static_cast<size_t>(i)], panes_->HasFootage(i));
  // The current pane's channel, else the first ticked one, else 0.
  int reference = channels_[static_cast<size_t>(video_->Current())];
  if (reference == 0 && !transport_.Ticked().empty()) reference = transport_.Ticked().front();
  transport_.SetReference(reference);
  view_->SetTicked(transport_.Ticked());
  view_->SetCursor(transport_.NowMs());
  RefreshLabels();
}

QString TimelineWindow::ClockLabel() const {
  return clockLabel_->text();
}

void TimelineWindow::RefreshLabels() {
  // States in order: reading, no recordings that day, else play or pause with the speed to one
  // decimal, plus notes for no footage at the playback time and files whose length is still being
  // read.
  clockLabel_->setText(ClockText(transport_.NowMs()));
  QString state;
  if (!loaded_) {
    state = Text(u"正在读取录像…");
  } else if (transport_.Index().Files().empty()) {
    state = Text(u"当天没有录像");
  } else {
    state = (transport_.Playing() ? Text(u"播放 ") : Text(u"暂停 ")) +
            QString::asprintf("%.1fx", static_cast<double>(transport_.Speed()));
    if (loaded_ && !transport_.Ticked().empty() && !transport_.AnyTickedFootage(transport_.NowMs()))
      state += Text(u"   无录像");
    if (const size_t pending = loader_.Pending())
      state += Text(u"   读取时长：余%1个").arg(pending);
  }
  stateLabel_->setText(state);
  if (markA_ || markB_) {
    // A mark not yet set shows as "--".
    marksLabel_->setText(Text(u"标记：%1 – %2")
                             .arg(markA_ ? ClockText(*markA_) : Text(u"--"),
                                  markB_ ? ClockText(*markB_) : Text(u"--")));
  } else {
    marksLabel_->setText(QString());
  }
}

// ---- Transport ----

void TimelineWindow::OnPlay() {
  // Each handler changes the transport and applies at once, so panes and labels follow within the
  // same event rather than on the next beat.
  transport_.Play();
  Apply();
}

void TimelineWindow::OnPause() {
  transport_.Pause();
  Apply();
}

void TimelineWindow::OnFaster() {
  transport_.Faster();
  Apply();
}

void TimelineWindow::OnSlower() {
  transport_.Slower();
  Apply();
}

void TimelineWindow::OnStepForward() {
  transport_.StepForward(panes_.get());
  Apply();
}

void TimelineWindow::OnStepBack() {
  transport_.StepBack(panes_.get());
  Apply();
}

void TimelineWindow::OnJump(int64_t deltaMs) {
  transport_.Jump(deltaMs);
  Apply();
}

void TimelineWindow::OnSeek(int64_t ms) {
  transport_.Seek(ms);
  Apply();
}

void TimelineWindow::OnSkipGaps(bool on) {
  transport_.SetSkipGaps(on);
  // The checkbox is set only when it differs, so a call from its own toggled signal does not loop
  // and a direct call still updates it.
  if (skipGaps_->isChecked() != on) skipGaps_->setChecked(on);
}

// ---- Channels and panes ----

void TimelineWindow::OnTickToggled(int channel) {
  const std::vector<int>& ticked = transport_.Ticked();
  if (std::find(ticked.begin(), ticked.end(), channel) != ticked.end()) {
    // A ticked channel is unticked, any other one is ticked.
    transport_.Untick(channel);
  } else if (!transport_.Tick(channel)) {
    // A refused tick shows the message and returns without Apply.
    Message(this, "最多同时回放9个通道，请先取消勾选其他通道。", "时间轴回放",
            win::MB_ICONINFORMATION);
    return;
  } else if (video_->Layout() != Single &&
             transport_.Ticked().size() > static_cast<size_t>(video_->Layout())) {
    // More ticked channels than panes: the next layout shows them.
    video_->SetLayout(transport_.Ticked().size() > 4 ? Nine : Quad);
  }
  Apply();
}

void TimelineWindow::OnLayout(LayoutMode layout) {
  video_->SetLayout(layout);
  Apply();
}

void TimelineWindow::OnSelectPane(int pane) {
  video_->SetCurrent(pane);
  Apply();
}

// ---- Snapshot, marks, export ----

void TimelineWindow::OnSnapshot() {
  // Every pane is taken at the same playback time t; panes without a channel, player or footage
  // are skipped.
  const std::string folder = SnapshotFolder(driveIndex_);
  EnsureSnapshotFolder(driveIndex_);
  const int64_t t = transport_.NowMs();
  std::string saved;
  for (int i = 0; i < kPaneCount; ++i) {
    const int c = channels_[static_cast<size_t>(i)];
    const int32_t player = panes_->ShownPlayer(i);
    if (c == 0 || player < 0 || !panes_->HasFootage(i)) continue;
    const std::string name = timeline::ClockSnapshotName(folder, day_, t, c);
    // Only captures that succeed add their file name to the message.
    if (RODIVODOD_CaptureBitmap(player, name.c_str(), 0)) saved += "\n" + name;
  }
  if (saved.empty()) {
    Message(this, "当前没有可抓取的画面。", "抓取图片", win::MB_ICONINFORMATION);
    return;
  }
  Message(this, ("图片保存至:" + saved).c_str(), "抓取图片", win::MB_ICONINFORMATION);
}

void TimelineWindow::OnMarkStart() {
  // Either mark can be set first; export takes the earlier as the start.
  markA_ = transport_.NowMs();
  view_->SetMarks(markA_, markB_);
  RefreshLabels();
}

void TimelineWindow::OnMarkEnd() {
  markB_ = transport_.NowMs();
  view_->SetMarks(markA_, markB_);
  RefreshLabels();
}

void TimelineWindow::OnExport() {
  if (export_) {
    // A second press offers to cancel, as the dialog's own export does; the channels not
    // finished leave no file, and the closing message says which were written.
    if (platform::Prompts().MessageBox(this, "正在导出MP4文件，是否取消导出？", "确认提示",
                                       win::MB_YESNO | win::MB_ICONQUESTION) == win::IDYES)
      export_->Cancel();
    return;
  }
  // Both marks must be set and differ; a single mark or an empty span starts nothing.
  if (!markA_ || !markB_ || *markA_ == *markB_) {
    Message(this, "请先用“标记起点”和“标记终点”标出要导出的时间段。", "导出录像",
            win::MB_ICONINFORMATION);
    return;
  }
  if (transport_.Ticked().empty()) {
    Message(this, "请先勾选要导出的通道。", "导出录像", win::MB_ICONINFORMATION);
    return;
  }
  platform::FileDialogRequest request;
  request.save = true;
  request.title = "导出录像到：";
  request.filters = {{"MP4文件 (*.mp4)", "*.mp4"}};
  request.defaultExtension = "mp4";
  char name[64];
  const int64_t a = std::min(*markA_, *markB_);
  // The default name is the day and the start's clock time with hours taken modulo 24: a start of
  // 3'725'000 ms ends in "_010205.mp4".
  std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d.mp4", day_.year, day_.month, day_.day,
                static_cast<int>(a / 3'600'000 % 24), static_cast<int>(a / 60'000 % 60),
                static_cast<int>(a / 1000 % 60));
  request.fileName = name;
  const std::optional<std::string> chosen = platform::Prompts().FileDialog(this, request);
  if (!chosen) return;
  // A path HostPath cannot convert shows an error and starts nothing.
  const auto host = platform::HostPath(*chosen);
  if (!host) {
    Message(this, "无法写入所选的位置。", "导出录像", win::MB_ICONERROR);
    return;
  }
  // The export runs on the current index and ticked channels over the span between the earlier and
  // later mark; Beat polls its progress.
  export_ = std::make_unique<timeline::SpanExport>(transport_.Index(), transport_.Ticked(), a,
                                                   std::max(*markA_, *markB_), *host);
  progress_->setValue(0);
  progress_->show();
}

void TimelineWindow::FinishExport() {
  // Results are copied out before export_ is reset.
  const std::vector<timeline::ChannelExport> results = export_->Results();
  export_.reset();
  progress_->hide();
  std::string text;
  bool allOk = true;
  for (const timeline::ChannelExport& r : results) {
    char head[32];
    std::snprintf(head, sizeof head, "通道%02d：", r.channel);
    const auto win = platform::WinPath(r.target);
    // A written channel shows its target, in Windows form where WinPath gives one; a failed one
    // shows its message.
    text += std::string(head) + (r.ok ? (win ? *win : r.target.string()) : r.message) + "\n";
    allOk = allOk && r.ok;
  }
  // Any failed channel switches the heading and the icon to a warning.
  Message(this, ((allOk ? "导出完成：\n" : "导出结束，有通道未能导出：\n") + text).c_str(),
          "导出录像", allOk ? win::MB_ICONINFORMATION : win::MB_ICONWARNING);
}

}  // namespace pelvora

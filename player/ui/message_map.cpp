// Which handler each control of the playback dialog calls.
#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

#include "player/ui/playback_dialog.h"
#include "player/ui/skin_slider.h"

namespace pelvora {

// Wires every button, check box, the seek slider, the list's double-click and its header clicks to
// the dialog's handlers. Each lookup uses at(), so every id listed must already exist among the
// created controls, or the call throws std::out_of_range.
void PlaybackDialog::ConnectCommands() {
  using Handler = void (PlaybackDialog::*)();
  // The handlers take no arguments, so the lambdas below drop the checked flag that the clicked
  // signal carries.
  const std::pair<int, Handler> buttons[] = {
      {1, &PlaybackDialog::OnExit},           {1004, &PlaybackDialog::OnOpen},
      {1000, &PlaybackDialog::OnPlay},        {1001, &PlaybackDialog::OnPause},
      {1002, &PlaybackDialog::OnStop},        {1005, &PlaybackDialog::OnClose},
      {1031, &PlaybackDialog::OnFaster},      {1032, &PlaybackDialog::OnSlower},
      {1008, &PlaybackDialog::OnStepForward}, {1012, &PlaybackDialog::OnStepBack},
      {1015, &PlaybackDialog::OnSnapshot},    {5025, &PlaybackDialog::OnPlayTogether},
      {5026, &PlaybackDialog::OnStopAll},     {4003, &PlaybackDialog::OnSearch},
      {4004, &PlaybackDialog::OnDelete},      {4005, &PlaybackDialog::OnSelectAll},
      {5006, &PlaybackDialog::OnNewest},      {5011, &PlaybackDialog::OnSaveAs},
      {5028, &PlaybackDialog::OnClipStart},   {5029, &PlaybackDialog::OnClipEnd},
      {5040, &PlaybackDialog::OnTimeline},
      {kPlayBackwardId, &PlaybackDialog::OnPlayBackward},
  };
  // The handler is copied into an init-capture because a structured binding cannot be captured
  // directly before C++20. Each lambda keeps its own member pointer.
  for (const auto& [id, handler] : buttons)
    connect(buttons_.at(id), &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });

  // Check box 4000 has no handler: the search reads it.
  const std::pair<int, Handler> checks[] = {
      {5014, &PlaybackDialog::OnSound},
      {5023, &PlaybackDialog::OnSmooth},
      {5015, &PlaybackDialog::OnSwitchLayout},
  };
  for (const auto& [id, handler] : checks)
    connect(checks_.at(id), &QCheckBox::clicked, this, [this, h = handler] { (this->*h)(); });

  // Every scroll code goes to OnHScroll, which seeks only when a drag ends.
  slider_->SetScrollHandler([this](int code) { OnHScroll(code); });
  // Only the row of a double-click is used; the column is dropped.
  connect(list_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { OnListDoubleClick(row); });
  // The index of the clicked header section goes to OnListColumnClick.
  connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { OnListColumnClick(column); });
}

}  // namespace pelvora

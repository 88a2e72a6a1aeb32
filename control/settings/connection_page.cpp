/*
 * Edits the Telvista.ini connection record of the window selected in the dialog's list. Load fills
 * the controls from SelectedChannel() and Store writes them back. The dialog calls Store on window
 * changes and on OK; the page calls Load itself whenever it is shown. Two helpers work only on the
 * controls: FillDefaults writes per-window defaults into them, and ApplyToAll stores the page
 * before spreading the selected window's connection. Texts pass through GBK fields, numbers
 * through ItemInt, and check boxes are stored as 0 or 1.
 */
#include "control/settings/connection_page.h"

#include <QShowEvent>

#include "control/settings/dialog_controls.h"
#include "control/settings/settings_store.h"
#include "control/settings/working_settings.h"

namespace telvista {

// Each id is set as the control's object name, which is how a settings dialog driver finds the
// control.
ConnectionPage::ConnectionPage(QWidget* parent) : QWidget(parent) {
  // Left column: texts and numbers; right column: the mode check boxes; below: locating.
  AddLabel(this, QStringLiteral("连接别名："), 10, 10, 62, 10);
  alias_ = AddEdit(this, 1002, 74, 8, 110, 14);
  AddLabel(this, QStringLiteral("域名或IP："), 10, 28, 62, 10);
  address_ = AddEdit(this, 1003, 74, 26, 110, 14);
  AddLabel(this, QStringLiteral("端口："), 10, 46, 62, 10);
  port_ = AddEdit(this, 1004, 74, 44, 60, 14);
  AddLabel(this, QStringLiteral("验证密码："), 10, 64, 62, 10);
  password_ = AddEdit(this, 1005, 74, 62, 60, 14);
  // Only the display is masked; Store reads and saves the password text as typed.
  password_->setEchoMode(QLineEdit::Password);
  AddLabel(this, QStringLiteral("缓冲区大小："), 10, 82, 62, 10);
  buffer_ = AddEdit(this, 1006, 74, 80, 60, 14);
  AddLabel(this, QStringLiteral("K字节"), 138, 82, 30, 10);

  dataDriven_ = AddCheckBox(this, 1007, QStringLiteral("实时数据驱动模式"), 196, 10, 104, 12);
  alarm_ = AddCheckBox(this, 1008, QStringLiteral("启用远程报警接收功能"), 196, 28, 104, 12);
  keepAlive_ = AddCheckBox(this, 1025, QStringLiteral("掉线自动恢复"), 196, 46, 104, 12);

  // This box enables or disables the two fields below it.
  locating_ = AddCheckBox(this, 1009, QStringLiteral("使用寰宇寻定位"), 10, 106, 100, 12);
  AddLabel(this, QStringLiteral("寰宇寻号码："), 10, 124, 62, 10);
  locatingId_ = AddEdit(this, 1014, 74, 122, 110, 14);
  AddLabel(this, QStringLiteral("寰宇寻验证码："), 10, 142, 62, 10);
  locatingCode_ = AddEdit(this, 1015, 74, 140, 110, 14);

  auto* defaults = AddButton(this, 1021, QStringLiteral("默认设置"), 174, 164, 56, 14);
  auto* toAll = AddButton(this, 1022, QStringLiteral("应用于全部"), 238, 164, 56, 14);

  // clicked fires only for user clicks, not for setChecked. This is why Load and FillDefaults call
  // EnableLocating themselves.
  connect(locating_, &QCheckBox::clicked, this, [this](bool checked) { EnableLocating(checked); });
  connect(defaults, &QPushButton::clicked, this, [this] { FillDefaults(); });
  connect(toAll, &QPushButton::clicked, this, [this] { ApplyToAll(); });
}

void ConnectionPage::Load() {
  // SelectedChannel() is read at call time, so the page loads whichever window is selected when it
  // is shown.
  const ChannelConfig& ch = SelectedChannel();
  SetItemText(alias_, ch.ServerName);
  SetItemText(address_, ch.ServerIP);
  SetItemText(password_, ch.ServerPwd);
  SetItemInt(port_, ch.ServerPort);
  SetItemInt(buffer_, ch.BuffSize);
  SetItemInt(locatingId_, ch.SecuID);
  SetItemInt(locatingCode_, ch.SecuRand);
  dataDriven_->setChecked(ch.DataDriven != 0);
  alarm_->setChecked(ch.AlarmOK != 0);
  locating_->setChecked(ch.UseSecu != 0);
  keepAlive_->setChecked(ch.KeepAlive != 0);
  // Keeps the two locating fields in step with the loaded box; setChecked above does not trigger
  // the clicked handler.
  EnableLocating(ch.UseSecu != 0);
}

void ConnectionPage::Store() {
  ChannelConfig& ch = SelectedChannel();
  GetItemText(alias_, ch.ServerName);
  GetItemText(address_, ch.ServerIP);
  // ItemInt reads "8000" as 8000, but " 8000x" or an empty field as 0. Such an entry is stored as
  // 0 with no message.
  ch.ServerPort = ItemInt(port_);
  GetItemText(password_, ch.ServerPwd);
  ch.BuffSize = ItemInt(buffer_);
  ch.DataDriven = CheckState(dataDriven_);
  ch.AlarmOK = CheckState(alarm_);
  ch.UseSecu = CheckState(locating_);
  ch.SecuID = ItemInt(locatingId_);
  ch.SecuRand = ItemInt(locatingCode_);
  ch.KeepAlive = CheckState(keepAlive_);
}

void ConnectionPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A show from the window system (a restored window) is no showing of the page.
  if (!event->spontaneous()) Load();
}

void ConnectionPage::EnableLocating(bool on) {
  locatingId_->setEnabled(on);
  locatingCode_->setEnabled(on);
}

// Fills the controls only, with the defaults of the selected window; the auto-recover box
// stays as it is. The record changes when the page is next stored.
void ConnectionPage::FillDefaults() {
  // Value-initialised first, so any field ApplyChannelDefaults leaves alone is zero.
  ChannelConfig defaults{};
  ApplyChannelDefaults(defaults, WindowIndex(SelectedWindow));
  SetItemText(alias_, defaults.ServerName);
  SetItemText(address_, defaults.ServerIP);
  SetItemInt(port_, defaults.ServerPort);
  SetItemText(password_, defaults.ServerPwd);
  SetItemInt(buffer_, defaults.BuffSize);
  // The mode boxes get fixed defaults here rather than values from the defaults record.
  dataDriven_->setChecked(true);
  alarm_->setChecked(true);
  locating_->setChecked(false);
  SetItemInt(locatingId_, 0);
  SetItemInt(locatingCode_, 0);
  EnableLocating(false);
}

void ConnectionPage::ApplyToAll() {
  // The edits on screen reach the selected record first; otherwise CopyConnectionToAll would be
  // handed the state from before this page's changes.
  Store();
  CopyConnectionToAll(WorkingSettings, WindowIndex(SelectedWindow));
}

}  // namespace telvista

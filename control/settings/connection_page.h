// The first tab of the settings dialog, "主机连接参数": the connection settings of the window
// chosen in the dialog's window list (WorkingSettings.Channels[SelectedWindow]).
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace telvista {

class ConnectionPage : public QWidget {
 public:
  explicit ConnectionPage(QWidget* parent);

  // Controls <- the selected window's record.
  void Load();
  // The selected window's record <- controls; texts cut to their field, numbers that are not
  // numbers stored as 0.
  void Store();

 protected:
  // Every time the page is shown it reloads, so edits not yet stored are dropped.
  void showEvent(QShowEvent* event) override;

 private:
  void EnableLocating(bool on);
  void FillDefaults();
  void ApplyToAll();

  QLineEdit* alias_;
  QLineEdit* address_;
  QLineEdit* port_;
  QLineEdit* password_;
  QLineEdit* buffer_;
  QCheckBox* dataDriven_;
  QCheckBox* alarm_;
  QCheckBox* keepAlive_;
  QCheckBox* locating_;
  QLineEdit* locatingId_;
  QLineEdit* locatingCode_;
};

}  // namespace telvista

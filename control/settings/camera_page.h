// The fourth tab of the settings dialog, "网络摄像机": the camera URL and transport of the
// window chosen in the dialog's window list (WorkingExSettings.cameras[SelectedWindow]), and
// a connection test that reports within 5 s what the camera sends or why it cannot be used.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <atomic>
#include <thread>

namespace telvista {

class CameraPage : public QWidget {
 public:
  explicit CameraPage(QWidget* parent);
  // Stops a connection test that is still running and waits for it (well under a second).
  ~CameraPage() override;

  // Controls <- the selected window's camera settings.
  void Load();
  // The selected window's camera settings <- controls (blanks around the URL dropped); only
  // when the controls hold that window's settings (the page was loaded for it), so a window
  // whose camera page was never shown keeps its settings.
  void Store();

  // True while a connection test runs.
  bool Testing() const { return testing_; }

 protected:
  // Shown: loads the selected window. Hidden: stores it, so a tab change keeps the edits.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StartTest();
  void ShowResult(bool ok, const QString& text);

  QLineEdit* url_;
  QComboBox* transport_;
  QPushButton* test_;
  QLabel* result_;
  std::thread probe_;
  std::atomic<bool> stopProbe_{false};
  bool testing_ = false;
  int loadedFor_ = -1;  // the window whose settings the controls hold, -1 before the first Load
};

}  // namespace telvista

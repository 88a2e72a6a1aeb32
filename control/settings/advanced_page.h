// The third tab of the settings dialog, "高级设置": the local response port for remote
// playback (FileListPort) and the number of windows usable (TotalChannel).
#pragma once

#include <QLineEdit>
#include <QWidget>

namespace telvista {

class AdvancedPage : public QWidget {
 public:
  // Shows the two numbers of WorkingSettings.
  explicit AdvancedPage(QWidget* parent);

  // WorkingSettings <- the two numbers, unchecked (a typed 20 is 20, letters are 0).
  void Store();

 private:
  QLineEdit* fileListPort_;
  QLineEdit* totalChannel_;
};

}  // namespace telvista

// The container: a main window in the role of the web page that embeds the control. It finds
// the control's class by ProgID in the prefix's registry, loads the registered module,
// creates the control through the module's class factory and embeds its window at the
// creation size. Its menu offers the control's Properties verb and About.
#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/inproc_server.h"

namespace telvista_host {

class HostWindow : public QMainWindow {
 public:
  HostWindow(const std::string& progId, int width, int height);
  ~HostWindow() override;

  // Empty when the control is embedded; else why not.
  const std::string& Error() const { return error_; }
  // The control's window (null when creation failed) and its component object.
  QWidget* ControlWidget() const { return controlWidget_; }
  platform::EmbeddedControl* Control() const { return control_; }

  void ShowProperties();
  void ShowAbout();
  // Destroys the control's window, releases the control and unloads the module when it
  // allows. Runs at close; afterwards the window holds no control.
  void ReleaseControl();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::string error_;
  std::unique_ptr<platform::InprocServer> server_;
  platform::EmbeddedControl* control_ = nullptr;
  QWidget* controlWidget_ = nullptr;
};

}  // namespace telvista_host

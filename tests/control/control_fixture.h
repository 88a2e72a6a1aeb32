// A control created in a fresh prefix, embedded in a plain page widget, with the scripted
// prompt service; and a watcher that acts on the modal dialogs and menus it opens.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/module/telvista_ctrl.h"
#include "control/settings/settings_store.h"
#include "platform/prompt.h"
#include "tests/support/temp_prefix.h"

namespace control_test {

void EnsureApplication();

// Writes Telvista.ini before the control reads it: the defaults changed by `edit`.
void WriteSettings(const std::function<void(telvista::GlobalConfig&)>& edit);
// The settings as the file holds them now.
telvista::GlobalConfig ReadSettings();

// Copies the built control module (`builtModule`) into the prefix's system folder and
// registers it, as the installer does.
void InstallControlModule(const testing_support::TempPrefix& prefix, const char* builtModule);

class ControlFixture {
 public:
  ControlFixture();
  ~ControlFixture();

  // Creates the control at cx x cy; `edit` changes the settings file first.
  telvista::CTelvistaCtrl& Create(int cx, int cy,
                                  const std::function<void(telvista::GlobalConfig&)>& edit = {});
  telvista::CTelvistaCtrl& Ctrl() { return *ctrl_; }
  // Destroys the control's window and the control, as the container does.
  void DestroyControl();

  testing_support::TempPrefix prefix;
  platform::ScriptedPromptService prompts;

 private:
  platform::ScopedPromptService scope_{&prompts};
  std::unique_ptr<QWidget> page_;
  telvista::CTelvistaCtrl* ctrl_ = nullptr;
};

// While it lives, every modal dialog or popup menu that opens is passed to `handler` (on the
// UI thread, inside the modal loop) and closed afterwards if the handler left it open.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> handler = {});
  ~ModalWatcher();
  // Object names of the windows seen, in order.
  const std::vector<std::string>& Seen() const { return seen_; }

 private:
  void Poll();
  std::function<void(QWidget*)> handler_;
  std::vector<std::string> seen_;
  QTimer timer_;
  bool busy_ = false;
};

// A right click as the window system delivers it: press, the context menu request at the
// point, release.
void RightClick(QWidget* w, QPoint p);

// Runs the event loop until `done` holds or `timeoutMs` passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace control_test

// Stopping the live view from outside: SIGTERM (a logout, systemctl), SIGINT (Ctrl+C in its
// terminal) and SIGHUP (its terminal closed) close the container's window as its menu's exit
// does, on the UI thread, so the control saves its settings, stops its recordings with their
// log lines and waits for its workers. A second signal before the close is done ends the
// process at once, as the signal's default would.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;
class QWidget;

namespace telvista_host {

class StopSignals : public QObject {
 public:
  // `stop` runs on the thread that made this object (the UI thread) when the first signal
  // arrives. One object per process; it takes the three signals over for its lifetime and
  // gives back the previous handling when it goes.
  explicit StopSignals(std::function<void(int signal)> stop);
  ~StopSignals() override;
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool Installed() const { return notifier_ != nullptr; }

 private:
  void OnReadable();

  std::function<void(int)> stop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// Ends the modal dialogs and popup menus that are open, each as if cancelled, and once the
// application's own event loop runs again closes `window` (closing it from inside a dialog's
// loop would destroy the control under its own command handler). Call on the UI thread.
void CloseAfterModals(QWidget* window);

}  // namespace telvista_host

#include "tools/telvista_host/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>

namespace telvista_host {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes the signal's number, the UI thread reads it. Plain ints
// and an atomic flag: the handler may only do async-signal-safe things.
int gPipe[2] = {-1, -1};
std::atomic<int> gReceived{0};
struct sigaction gPrevious[std::size(kSignals)];

void OnSignal(int signal) {
  if (gReceived.fetch_add(1) > 0) {
    // A second signal: end at once, as the signal itself would have. The handler runs with
    // the signal blocked; unblock it so that its default action happens now.
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
  }
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> stop) : stop_(std::move(stop)) {
  if (gPipe[0] >= 0 || ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("telvista-host: signal pipe");
    return;
  }
  gReceived = 0;
  notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
}

StopSignals::~StopSignals() {
  if (!notifier_) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  notifier_.reset();
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void StopSignals::OnReadable() {
  unsigned char byte = 0;
  if (::read(gPipe[0], &byte, 1) != 1) return;
  // Only the first signal is acted on here; a later one ends the process in the handler.
  notifier_->setEnabled(false);
  if (stop_) stop_(byte);
}

namespace {

// Calls `then` once the event loop running now (level `level`) has returned to its caller.
void AfterLoopReturns(int level, std::function<void()> then) {
  QTimer::singleShot(10, [level, then = std::move(then)]() mutable {
    if (level > 0 && QThread::currentThread()->loopLevel() >= level)
      AfterLoopReturns(level, std::move(then));
    else
      then();
  });
}

}  // namespace

void CloseAfterModals(QWidget* window) {
  QPointer<QWidget> target(window);
  QWidget* popup = QApplication::activePopupWidget();
  QWidget* modal = QApplication::activeModalWidget();
  if (popup == nullptr && modal == nullptr) {
    if (target) target->close();
    return;
  }
  // The popup's or dialog's own loop is the one running now; end it as if cancelled.
  const int level = QThread::currentThread()->loopLevel();
  if (popup != nullptr)
    popup->close();
  else if (auto* dialog = qobject_cast<QDialog*>(modal))
    dialog->done(QDialog::Rejected);  // also a dialog whose cancel handler does nothing
  else
    modal->close();
  AfterLoopReturns(level, [target] {
    if (target) CloseAfterModals(target);
  });
}

}  // namespace telvista_host

/*
 * Test helpers for the control. They copy the built module into the prefix and register it, write
 * and read the settings file starting from zeroed defaults, and create the control inside a shown
 * page and tear it down in order. A timer-driven watcher handles modal dialogs and popups, and
 * event-loop helpers send right clicks and wait for conditions. The fixture's constructor makes
 * sure a QApplication and the data folder exist before Create runs.
 */
#include "tests/control/control_fixture.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>
#include <cstring>

#include "platform/files.h"
#include "platform/component.h"
#include "platform/library.h"

namespace control_test {

void InstallControlModule(const testing_support::TempPrefix& prefix, const char* builtModule) {
  // The module is copied to the host path of the prefix's system folder, then loaded by its
  // Windows path.
  std::filesystem::copy_file(builtModule, prefix.Host("C:\\Windows\\System32\\Telvista.ocx"));
  win::HMODULE m = win::LoadLibraryA("C:\\Windows\\System32\\Telvista.ocx");
  ASSERT_NE(m, nullptr) << win::LastLoadError();
  auto reg = reinterpret_cast<win::HRESULT (*)()>(win::GetProcAddress(m, "DllRegisterServer"));
  ASSERT_EQ(reg(), win::S_OK);
  win::FreeLibrary(m);
}

void EnsureApplication() {
  // These are static because QApplication keeps references to argc and argv for its whole life.
  static int argc = 1;
  static char name[] = "control_tests";
  static char* argv[] = {name, nullptr};
  // The application is created once and never deleted, so every later fixture reuses it.
  if (QApplication::instance() == nullptr) new QApplication(argc, argv);
}

void WriteSettings(const std::function<void(telvista::GlobalConfig&)>& edit) {
  telvista::GlobalConfig c;
  // The struct is zeroed first so fields that ApplyDefaults leaves alone are zero rather than
  // indeterminate.
  std::memset(&c, 0, sizeof c);
  telvista::ApplyDefaults(c);
  if (edit) edit(c);
  win::CreateDirectoryA("C:\\Windows\\System32\\Brennix");
  // This runs after `edit`, so a changed DataFolder is the one created.
  win::CreateDirectoryA(c.DataFolder);
  telvista::SaveSettings(c);
}

telvista::GlobalConfig ReadSettings() {
  telvista::GlobalConfig c;
  std::memset(&c, 0, sizeof c);
  telvista::LoadSettings(c);
  return c;
}

ControlFixture::ControlFixture() {
  EnsureApplication();
  // DataFolder exists, as the installer leaves it.
  win::CreateDirectoryA("C:\\Windows\\System32\\Brennix");
  win::CreateDirectoryA(telvista::DefaultDataFolder());
}

ControlFixture::~ControlFixture() {
  DestroyControl();
}

telvista::CTelvistaCtrl& ControlFixture::Create(
    int cx, int cy, const std::function<void(telvista::GlobalConfig&)>& edit) {
  // Without `edit` the file is left as it is, and the control reads whatever file already exists.
  if (edit) WriteSettings(edit);
  page_ = std::make_unique<QWidget>();
  page_->resize(cx, cy);
  ctrl_ = new telvista::CTelvistaCtrl();
  ctrl_->Create(page_.get(), cx, cy);
  page_->show();
  // A page that never shows records a failure but still returns the control.
  if (!QTest::qWaitForWindowExposed(page_.get())) ADD_FAILURE() << "the page is not shown";
  return *ctrl_;
}

void ControlFixture::DestroyControl() {
  // The null check makes repeated calls, including the one in the destructor, do nothing. The page
  // is released only after the control that was created inside it.
  if (ctrl_ != nullptr) {
    ctrl_->Destroy();
    delete ctrl_;
    ctrl_ = nullptr;
  }
  page_.reset();
}

ModalWatcher::ModalWatcher(std::function<void(QWidget*)> handler) : handler_(std::move(handler)) {
  // The timer keeps firing inside a dialog's or menu's nested event loop, so Poll runs while the
  // modal call blocks.
  QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
  timer_.start(5);
}

ModalWatcher::~ModalWatcher() {
  timer_.stop();
}

void ModalWatcher::Poll() {
  // The handler may spin the event loop, as WaitFor does, which fires the timer again while the
  // same window is open; busy_ stops that re-entry.
  if (busy_) return;
  QWidget* w = QApplication::activePopupWidget();
  if (w == nullptr) w = QApplication::activeModalWidget();
  if (w == nullptr || !w->isVisible()) return;
  busy_ = true;
  seen_.push_back(w->objectName().toStdString());
  // The QPointer becomes null if the handler deleted the window, so the close below never touches
  // a freed widget.
  QPointer<QWidget> open(w);
  if (handler_) handler_(w);
  if (open && open->isVisible()) {
    // Dialogs are rejected so their exec returns; other widgets are closed.
    if (auto* dialog = qobject_cast<QDialog*>(open.data()))
      dialog->reject();
    else
      open->close();
  }
  busy_ = false;
}

void RightClick(QWidget* w, QPoint p) {
  QTest::mousePress(w, Qt::RightButton, {}, p);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
  QApplication::sendEvent(w, &menu);
  QTest::mouseRelease(w, Qt::RightButton, {}, p);
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // The timeout is checked only after done() fails, so a condition that is already true succeeds
    // even with a zero timeout.
    if (t.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Events run for up to 10 ms, and the short sleep gives worker threads time between rounds.
    QThread::msleep(2);
  }
  return true;
}

}  // namespace control_test

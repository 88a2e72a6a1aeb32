/*
 * Drives the control as an operator's mouse and keyboard would, through QTest events, while
 * keeping the event loop turning so that windows paint and timers fire. WaitUntil is the polling
 * base for KeepRunning and for the submenu wait in ClickMenuItem. WhenShown starts a 10 ms timer
 * that fires from whichever loop runs at that moment, including a menu's or dialog's modal loop,
 * and this is how ChooseFromContextMenu reaches the menu that RightClick opens. The picture
 * helpers read a video window's ShownFrame and return 0 or empty while it shows none.
 */
#include "tools/tour/operator_actions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>
#include <QThread>

#include "platform/qt/video_widget.h"

namespace tour {

// Polls `done` between event slices of at most 10 ms and a 2 ms sleep, so the timeout can be
// overrun by roughly one slice.
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeout.count()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// A condition that never holds makes WaitUntil run the loop for the whole time and return false.
void KeepRunning(milliseconds time) {
  WaitUntil([] { return false; }, time);
}

QWidget* VisibleTopLevel(const QString& name) {
  // Popup menus are top-level windows too, and a menu may carry the same id as a dialog.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible() && w->windowType() != Qt::Popup) return w;
  return nullptr;
}

QPointer<QTimer> WhenShown(const QString& name, milliseconds timeout,
                           std::function<void(QWidget*)> act) {
  auto* timer = new QTimer();
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Captures by value, so the lambda holds its own copies of name, timeout, act and the shared
  // clock; the heap timer deletes itself on the tick that acts.
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = name.isEmpty() ? QApplication::activePopupWidget() : VisibleTopLevel(name);
    const bool late = clock->elapsed() > timeout.count();
    // Nothing found yet and time remains: keep polling. Once late, `act` runs with whatever was
    // found, possibly null.
    if (w == nullptr && !late) return;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start(10);
  return timer;
}

namespace {

// Depth-first search through nested submenus; `owner` is set only on a match, to the menu that
// directly holds the item.
QAction* FindItem(QMenu* menu, int id, QMenu** owner) {
  for (QAction* a : menu->actions()) {
    if (a->menu() != nullptr) {
      if (QAction* inner = FindItem(a->menu(), id, owner)) return inner;
    } else if (!a->isSeparator() && a->data().toInt() == id) {
      *owner = menu;
      return a;
    }
  }
  return nullptr;
}

}  // namespace

bool ClickMenuItem(QMenu* menu, int id) {
  QMenu* owner = nullptr;
  QAction* item = FindItem(menu, id, &owner);
  if (item == nullptr) return false;
  // The item lies in a submenu. Its entry is made active and Right is pressed, and then up to 3 s
  // are allowed for the submenu to show.
  if (owner != menu) {
    // Open the submenu from its entry in the menu, as the keyboard does.
    menu->setActiveAction(owner->menuAction());
    QTest::keyClick(menu, Qt::Key_Right);
    if (!WaitUntil([owner] { return owner->isVisible(); }, milliseconds(3000))) return false;
  }
  // Clicks the centre of the item's rectangle in the menu that owns it.
  QTest::mouseClick(owner, Qt::LeftButton, {}, owner->actionGeometry(item).center());
  return true;
}

void RightClick(QWidget* w, QPoint p) {
  QTest::mousePress(w, Qt::RightButton, {}, p);
  QContextMenuEvent menu(QContextMenuEvent::Mouse, p, w->mapToGlobal(p));
  QApplication::sendEvent(w, &menu);
  QTest::mouseRelease(w, Qt::RightButton, {}, p);
}

bool ChooseFromContextMenu(QWidget* control, QPoint p, int id) {
  bool opened = false, clicked = false;
  // When the control runs its menu modally, the watch acts inside that loop before RightClick
  // returns, so the captured locals are still alive.
  QPointer<QTimer> watch = WhenShown(QString(), milliseconds(5000), [&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    if (menu == nullptr) return;
    opened = true;
    QPointer<QMenu> guard(menu);
    clicked = ClickMenuItem(menu, id);
    // When no item has the id, the menu is closed so that its loop ends; the guard covers a menu
    // deleted by the click.
    if (!clicked && guard) guard->close();
  });
  RightClick(control, p);
  // If the watch has already acted, its timer may already be gone, which leaves the QPointer null
  // and makes the delete a no-op.
  delete watch.data();  // no menu opened: stop looking for one
  return opened && clicked;
}

void LeftClick(QWidget* w, QPoint p) {
  QTest::mouseClick(w, Qt::LeftButton, {}, p);
}

void DoubleClick(QWidget* w, QPoint p) {
  QTest::mouseClick(w, Qt::LeftButton, {}, p);
  QTest::mouseDClick(w, Qt::LeftButton, {}, p);
  QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

// Looks up children by object name, so k = 0 looks for "5101"; an entry stays null when no such
// child exists.
std::vector<platform::VideoWidget*> PaneWindows(QWidget* control, int count) {
  std::vector<platform::VideoWidget*> panes;
  for (int k = 0; k < count; ++k)
    panes.push_back(control->findChild<platform::VideoWidget*>(QString::number(5101 + k)));
  return panes;
}

uint64_t PictureNumber(const platform::VideoWidget* w) {
  auto frame = w->ShownFrame();
  return frame ? frame->sequence : 0;
}

std::vector<uint8_t> PicturePixels(const platform::VideoWidget* w) {
  auto frame = w->ShownFrame();
  return frame ? frame->pixels : std::vector<uint8_t>();
}

// Needs both a higher sequence number and different pixels, so a repeated image under a new number
// does not count.
bool ShowsNewPicture(const platform::VideoWidget* w, uint64_t after,
                     const std::vector<uint8_t>& pixels) {
  auto frame = w->ShownFrame();
  return frame && frame->sequence > after && frame->pixels != pixels;
}

}  // namespace tour

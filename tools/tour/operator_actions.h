// What an operator does with the mouse, for the scripted tour and the end-to-end tests: right
// clicks that open the control's context menu and choose an item (also from its submenu),
// clicks on the side panel, and waiting for windows and pictures while events go on.
//
// Menus and dialogs run their own modal loops. A step that opens one is prepared first with
// WhenShown, which polls without blocking and acts once the window is up, inside that loop.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class QMenu;

namespace platform {
class VideoWidget;
}

namespace tour {

using std::chrono::milliseconds;

// Runs the event loop until `done` holds or `timeout` passes; returns done().
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout);
// Runs the event loop for `time`.
void KeepRunning(milliseconds time);

// The visible top-level window with this object name (a dialog's template id), or null;
// popup menus do not count.
QWidget* VisibleTopLevel(const QString& name);

// Calls `act` with the window as soon as a visible top-level window named `name` (or, for
// an empty name, the active popup menu) exists, from the event loop that runs then; calls
// `act` with null when none appears within `timeout`. Returns at once, with the watch:
// deleting it before it has acted cancels it.
QPointer<QTimer> WhenShown(const QString& name, milliseconds timeout,
                           std::function<void(QWidget*)> act);

// Clicks the item with command id `id` in `menu` or in one of its submenus, opening the
// submenu first as a mouse does. False when the menu has no such item.
bool ClickMenuItem(QMenu* menu, int id);

// A right click at `p` in `w` (press, context menu request, release), as the window system
// delivers it.
void RightClick(QWidget* w, QPoint p);
// Right-clicks `control` at `p` and chooses command `id` from the context menu that opens.
// Returns after the command has run (for a command that runs a dialog: after the dialog has
// closed). False when no menu opened or it had no such item.
bool ChooseFromContextMenu(QWidget* control, QPoint p, int id);

// A left click at `p` in `w`.
void LeftClick(QWidget* w, QPoint p);
// A left double-click at `p` in `w`: press, release, double-click, release, as the window
// system delivers it (item views act on the double-click only after a press on the item).
void DoubleClick(QWidget* w, QPoint p);

// The control's pane windows, index 0 = window 1 (control ids 5101 + k).
std::vector<platform::VideoWidget*> PaneWindows(QWidget* control, int count);
// Number of the picture a video window shows now; 0 while it shows none.
uint64_t PictureNumber(const platform::VideoWidget* w);
// True when the window shows a later picture than number `after` whose pixels differ from
// `pixels`.
bool ShowsNewPicture(const platform::VideoWidget* w, uint64_t after,
                     const std::vector<uint8_t>& pixels);
// The pixels of the picture shown now (empty while none).
std::vector<uint8_t> PicturePixels(const platform::VideoWidget* w);

}  // namespace tour

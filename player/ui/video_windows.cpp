// The nine video windows the panes draw into: child windows of the dialog, black while no
// picture is shown, transparent to the mouse so that clicks reach the dialog.
#include "platform/qt/video_widget.h"
#include "player/ui/playback_dialog.h"

namespace pelvora {

void PlaybackDialog::CreateVideoWindows() {
  for (int i = 0; i < kPaneCount; ++i) {
    auto* w = new platform::VideoWidget(this);
    w->setObjectName(QString::number(4101 + i));
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    const win::RECT& r = kNineRects[static_cast<size_t>(i)];
    w->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    w->hide();
    videoWidgets_[static_cast<size_t>(i)] = w;
    videoWindows_[static_cast<size_t>(i)] = w;
    Pane(i).SetVideoWindow(w, w);
  }
}

}  // namespace pelvora

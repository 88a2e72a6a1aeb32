/*
 * Builds and runs the modal About box, with its geometry given in dialog units and converted to
 * pixels.
 */
#include "control/module/about_dialog.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "control/module/wall_artwork.h"
#include "platform/qt/dialog_units.h"

namespace telvista {

void RunAboutDialog(QWidget* owner) {
  QDialog dialog(owner);
  // The object name carries the template number.
  dialog.setObjectName(QString::number(kAboutTemplate));
  dialog.setWindowTitle(QStringLiteral("About Telvista"));
  dialog.setFixedSize(platform::DuToPx(217), platform::DuToPx(55));
  auto* icon = new QLabel(&dialog);
  icon->setPixmap(QPixmap::fromImage(Artwork(kArtIcon)));
  icon->setGeometry(platform::DuRect(10, 10, 21, 21));
  auto* line = new QLabel(QStringLiteral("Telvista Control, Version 1.0"), &dialog);
  line->setGeometry(platform::DuRect(40, 10, 119, 8));
  auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
  ok->setObjectName(QString::number(1));  // IDOK
  ok->setDefault(true);
  ok->setGeometry(platform::DuRect(176, 7, 32, 14));
  // A click accepts the dialog, which ends exec.
  QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
  // Blocks until the dialog closes; the labels and button are its children, so they go with the
  // dialog when it leaves scope.
  dialog.exec();
}

}  // namespace telvista

// A push button of the playback dialog, drawn by the dialog's own look: grey face, one-pixel
// raised edge (sunken while pressed), text centred on one line, dark grey when disabled.
#pragma once

#include <QPushButton>

namespace pelvora {

class SkinButton : public QPushButton {
 public:
  SkinButton(int id, const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelvora

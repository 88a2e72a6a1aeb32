// Labels and check boxes of the playback dialog: their text is drawn on the dialog's grey,
// the rest of the control is left unpainted so that the background picture shows there.
#pragma once

#include <QCheckBox>
#include <QLabel>

namespace pelvora {

class PanelLabel : public QLabel {
 public:
  // id -1 for a label that has none (no object name then).
  PanelLabel(int id, const QString& text, QWidget* parent,
             Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PanelCheckBox : public QCheckBox {
 public:
  PanelCheckBox(int id, const QString& text, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace pelvora

/*
 * Builds the settings dialog's widgets and converts values between them and the settings records.
 * Place gives every control its dialog-unit geometry and, when the id is not negative, its numeric
 * id as object name. Numbers go out as decimal text and come back through ParseDialogInt.
 */
#include "control/settings/dialog_controls.h"

#include "control/settings/dialog_int.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/module_fonts.h"

namespace telvista {
namespace {

template <class Control>
Control* Place(Control* control, int id, int x, int y, int w, int h) {
  // Labels pass -1 and keep an empty object name, so a driver cannot find them by id.
  if (id >= 0) control->setObjectName(QString::number(id));
  control->setGeometry(platform::DuRect(x, y, w, h));
  return control;
}

}  // namespace

QFont DialogFont() {
  // The font families are tried in this order, at a 12-pixel size.
  return platform::FontWithFamilies({u"SimSun", u"宋体", u"WenQuanYi Zen Hei", u"Noto Sans CJK SC"},
                                    12);
}

QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* label = Place(new QLabel(text, parent), -1, x, y, w, h);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

QLineEdit* AddEdit(QWidget* parent, int id, int x, int y, int w, int h) {
  return Place(new QLineEdit(parent), id, x, y, w, h);
}

QCheckBox* AddCheckBox(QWidget* parent, int id, const QString& text, int x, int y, int w, int h) {
  return Place(new QCheckBox(text, parent), id, x, y, w, h);
}

QPushButton* AddButton(QWidget* parent, int id, const QString& text, int x, int y, int w, int h) {
  return Place(new QPushButton(text, parent), id, x, y, w, h);
}

void SetItemInt(QLineEdit* edit, int32_t value) {
  edit->setText(QString::number(value));
}

int32_t ItemInt(const QLineEdit* edit) {
  // The Qt text is converted to UTF-8 bytes first. Any non-ASCII character (full-width digits
  // included) makes the whole value 0, as does a trailing blank: "-20" reads -20 but "20 " reads
  // 0.
  return ParseDialogInt(edit->text().toStdString());
}

}  // namespace telvista

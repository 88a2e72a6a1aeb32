// Building the settings dialog's controls from their dialog-unit rectangles, with the
// numeric control id as object name, and moving values between controls and records.
#pragma once

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <cstdint>
#include <string>

#include "control/settings/settings_text.h"
#include "platform/qt/gbk_qt.h"

namespace telvista {

// The dialogs' font: 宋体 at 9 points, which is 12 pixels at the 1.5 pixels a dialog unit
// the layout assumes; a CJK font of the system where 宋体 is missing.
QFont DialogFont();

// Rectangles are x, y, width, height in dialog units. Labels have no id.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, int w, int h);
QLineEdit* AddEdit(QWidget* parent, int id, int x, int y, int w, int h);
QCheckBox* AddCheckBox(QWidget* parent, int id, const QString& text, int x, int y, int w, int h);
QPushButton* AddButton(QWidget* parent, int id, const QString& text, int x, int y, int w, int h);

// Numbers in signed decimal; text that is not a number reads as 0.
void SetItemInt(QLineEdit* edit, int32_t value);
int32_t ItemInt(const QLineEdit* edit);

// Texts are GBK in the records.
inline void SetItemText(QLineEdit* edit, const char* gbk) {
  edit->setText(platform::QFromGbk(gbk));
}
// The edit's text into a field, cut to the field's capacity.
template <size_t N>
void GetItemText(const QLineEdit* edit, char (&field)[N]) {
  SetText(field, platform::QToGbk(edit->text()).c_str());
}

inline int32_t CheckState(const QCheckBox* box) {
  return box->isChecked() ? 1 : 0;
}

}  // namespace telvista

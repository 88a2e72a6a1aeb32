/*
 * Builds a QFont from UTF-16 family names by first copying each into a heap QString, then setting
 * the pixel size.
 */
#include "platform/qt/module_fonts.h"

#include <QStringList>

namespace platform {

QFont FontWithFamilies(std::initializer_list<const char16_t*> families, int pixelSize) {
  QStringList names;
  for (const char16_t* name : families) names << QString::fromUtf16(name);  // a heap copy
  QFont font;
  font.setFamilies(names);
  font.setPixelSize(pixelSize);
  return font;
}

}  // namespace platform

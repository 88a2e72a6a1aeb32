// GBK bytes <-> QString at the boundary of the Qt layer.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "platform/gbk.h"

namespace platform {

inline QString QFromGbk(std::string_view gbk) {
  return QString::fromStdString(GbkToUtf8(gbk));
}

inline std::string QToGbk(const QString& s) {
  return Utf8ToGbk(s.toStdString());
}

}  // namespace platform

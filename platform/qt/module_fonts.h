// Fonts for code in modules that are unloaded while Qt keeps running (Pelvora.dll is loaded
// and unloaded for every playback, Telvista.ocx by its container). Qt's process-wide font cache
// keeps the family names of every font it has seen; a name whose characters lie in an unloaded
// module's static data (a QStringLiteral) makes the next font lookup read freed memory. This
// function copies the names to the heap.
#pragma once

#include <QFont>
#include <initializer_list>

namespace platform {

QFont FontWithFamilies(std::initializer_list<const char16_t*> families, int pixelSize);

}  // namespace platform

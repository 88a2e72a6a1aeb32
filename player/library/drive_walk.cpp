/*
 * Provides the file-system reads of the drive walk. Format builds paths, IsPlainDirectory and
 * ListFolder count each probe and listing, and SearchedDrives keeps fixed drives whose store root
 * is a plain directory.
 */
#include "player/library/drive_walk.h"

#include <cstdarg>
#include <cstdio>

namespace pelvora {

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  // A null buffer only measures the length; args is then used up, so the copy serves the second
  // call.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // size()+1 lets vsnprintf write its terminator into the string's spare byte.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

bool IsPlainDirectory(std::string_view path, WalkCounters* counters) {
  if (counters) ++counters->attributeProbes;
  return win::GetFileAttributesA(path) == win::FILE_ATTRIBUTE_DIRECTORY;
}

std::vector<win::FindData> ListFolder(std::string_view pattern, WalkCounters* counters) {
  if (counters) ++counters->directoriesRead;
  return win::FindFiles(pattern);
}

std::vector<char> SearchedDrives(const char* rootFormat, WalkCounters* counters) {
  // Four bytes a drive ("C:\" and a zero); a list that does not fit leaves the buffer empty.
  char strings[100] = {};
  // A return at or above the buffer size means the list did not fit.
  if (win::GetLogicalDriveStringsA(sizeof strings, strings) >= sizeof strings) strings[0] = 0;
  std::vector<char> letters;
  // Stops at an empty entry, which ends the list.
  for (const char* entry = strings; entry + 3 < strings + sizeof strings && (entry[1] || entry[2]);
       entry += 4) {
    if (win::GetDriveTypeA(entry) != win::DRIVE_FIXED) continue;
    if (!IsPlainDirectory(Format(rootFormat, entry[0]), counters)) continue;
    letters.push_back(entry[0]);
  }
  return letters;
}

}  // namespace pelvora

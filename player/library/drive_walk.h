// The walk over the drives that hold recordings, shared by Search and Newest, and the two
// file-system reads they make, counted so that a caller can see how much of the disk a
// search touched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace pelvora {

// Directory listings and attribute probes made by one operation (optional, for measuring).
struct WalkCounters {
  unsigned directoriesRead = 0;
  unsigned attributeProbes = 0;
};

// The letters of the fixed drives, in drive-string order, whose store root is exactly a
// plain directory. `rootFormat` is "%c:\NexrecFile\" (Search) or "%c:\NexrecFile" (Newest).
// Removable, network, optical and RAM drives are skipped, and so is every drive when the
// drive strings do not fit the 100-byte buffer the original read them into.
std::vector<char> SearchedDrives(const char* rootFormat, WalkCounters* counters = nullptr);

// True when `path` is exactly a plain directory (attributes 0x10 and nothing else).
bool IsPlainDirectory(std::string_view path, WalkCounters* counters = nullptr);

// The entries matching the last component of `pattern`, without regard to case, in the
// file system's order.
std::vector<win::FindData> ListFolder(std::string_view pattern, WalkCounters* counters = nullptr);

// printf into a std::string (the store's names are short; any length is kept whole).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace pelvora

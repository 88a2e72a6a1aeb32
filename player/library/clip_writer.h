// Cutting a clip out of a recording without decoding: the source's 1024-byte stream header
// followed by its bytes [start, end), where both points are key-frame offsets.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "player/library/progress_sink.h"

namespace pelvora {

inline constexpr uint32_t kStreamHeaderSize = 1024;
inline constexpr size_t kClipBlockSize = 32768;

// Writes source bytes [0, 1024) and then [max(start, 1024), end) to `target` (created or
// emptied) in blocks of 32768 bytes (the kernel copies them where the file systems allow),
// setting `progress` once per full block to the percent
// of the range done. A source or target that cannot be opened writes nothing (or leaves an
// empty target); a short read writes fewer bytes. An end before the range's start gives the
// header alone. When `cancel` turns true the partly written target is removed.
void WriteClip(const std::string& source, const std::string& target, uint32_t start, uint32_t end,
               ProgressSink& progress, const std::atomic<bool>* cancel = nullptr);

}  // namespace pelvora

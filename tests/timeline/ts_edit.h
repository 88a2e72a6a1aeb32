// Edits of a recording's time stamps for tests, without re-encoding: the PES headers of the
// transport stream after the 1024-byte stream header are rewritten in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace timeline_test {

// Adds `offset90k` (mod 2^33) to the PTS and DTS of every PES packet that begins at or after
// byte `from` of the file.
void ShiftTimeStamps(std::string& file, int64_t offset90k, size_t from = 1024);
// Removes the time stamps of every PES packet (their header bytes stay, as stuffing).
void StripTimeStamps(std::string& file);
// Byte offsets of the transport packets that begin a video PES, in file order.
std::vector<size_t> VideoPesStarts(const std::string& file);

}  // namespace timeline_test

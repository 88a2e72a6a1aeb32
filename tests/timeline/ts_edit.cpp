/*
 * Edits MPEG transport-stream bytes held in a string, in place. It walks 188-byte packets from
 * byte 1024 on and picks out those that start a PES packet. ShiftTimeStamps adds an offset to each
 * PTS and DTS, StripTimeStamps clears their flags, and VideoPesStarts lists the offsets of packets
 * that start a video PES.
 */
#include "tests/timeline/ts_edit.h"

#include <functional>

namespace timeline_test {
namespace {

// PTS and DTS are 33-bit counts, so a shifted stamp wraps here: 2^33 - 10 plus 20 becomes 10.
constexpr int64_t kWrap = int64_t{1} << 33;

// Calls `fn` with the PES header (payload start) of every packet at or after `from` that
// begins a PES packet.
void ForEachPes(std::string& file, size_t from, const std::function<void(uint8_t* pes)>& fn) {
  for (size_t i = 1024; i + 188 <= file.size(); i += 188) {
    auto* p = reinterpret_cast<uint8_t*>(&file[i]);
    if (p[0] != 0x47 || !(p[1] & 0x40) || i < from) continue;
    const int afc = (p[3] >> 4) & 3;
    if (!(afc & 1)) continue;
    size_t off = 4;
    // An adaptation field adds its length byte plus its length to the payload offset; the 14
    // header bytes read later must still fit in the packet.
    if (afc & 2) off += 1 + p[4];
    if (off + 14 > 188) continue;
    uint8_t* pl = p + off;
    if (pl[0] != 0 || pl[1] != 0 || pl[2] != 1 || pl[3] < 0xC0) continue;
    fn(pl);
  }
}

int64_t ReadStamp(const uint8_t* t) {
  return (int64_t{t[0] & 0x0e} << 29) | (int64_t{t[1]} << 22) | (int64_t{t[2] & 0xfe} << 14) |
         (int64_t{t[3]} << 7) | (t[4] >> 1);
}

void WriteStamp(uint8_t* t, int64_t v) {
  // The masks keep the first byte's prefix and marker bits and set the other marker bits to 1, the
  // bits ReadStamp skips.
  t[0] = static_cast<uint8_t>((t[0] & 0xf1) | ((v >> 29) & 0x0e));
  t[1] = static_cast<uint8_t>(v >> 22);
  t[2] = static_cast<uint8_t>(((v >> 14) & 0xfe) | 1);
  t[3] = static_cast<uint8_t>(v >> 7);
  t[4] = static_cast<uint8_t>(((v << 1) & 0xfe) | 1);
}

}  // namespace

void ShiftTimeStamps(std::string& file, int64_t offset90k, size_t from) {
  ForEachPes(file, from, [&](uint8_t* pl) {
    const int flags = pl[7] >> 6;
    // The top two bits of header byte 7 flag a PTS at offset 9 and, when both are set, a DTS at
    // offset 14.
    if (flags & 2) WriteStamp(pl + 9, (ReadStamp(pl + 9) + offset90k) % kWrap);
    if (flags == 3) WriteStamp(pl + 14, (ReadStamp(pl + 14) + offset90k) % kWrap);
  });
}

void StripTimeStamps(std::string& file) {
  ForEachPes(file, 0, [](uint8_t* pl) { pl[7] &= 0x3f; });
}

std::vector<size_t> VideoPesStarts(const std::string& file) {
  std::vector<size_t> out;
  for (size_t i = 1024; i + 188 <= file.size(); i += 188) {
    const auto* p = reinterpret_cast<const uint8_t*>(&file[i]);
    if (p[0] != 0x47 || !(p[1] & 0x40)) continue;
    const int afc = (p[3] >> 4) & 3;
    size_t off = 4;
    if (afc & 2) off += 1 + p[4];
    if (!(afc & 1) || off + 4 > 188) continue;
    const uint8_t* pl = p + off;
    if (pl[0] == 0 && pl[1] == 0 && pl[2] == 1 && pl[3] >= 0xE0 && pl[3] <= 0xEF) out.push_back(i);
  }
  return out;
}

}  // namespace timeline_test

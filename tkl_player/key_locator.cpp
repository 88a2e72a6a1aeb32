#include "tkl_player/key_locator.h"

#include <algorithm>
#include <vector>

#include "tkl_player/ts_scan.h"

namespace tkl {
namespace {

constexpr size_t kBlock = 256u << 10;
constexpr int kMaxProbes = 40;
// How far After() looks for the next key frame.
constexpr uint64_t kMaxGroup = 64u << 20;

struct Found {
  uint64_t pos = 0;
  int64_t pts = 0;
  bool key = false;
};

// Units of [from, to) with their times; stops after the first key frame when `firstKey`.
std::vector<Found> Scan(const RecordingFile& file, const FileIndex& index, int pid, uint64_t from,
                        uint64_t to, bool firstKey) {
  const uint64_t body = common::kStreamHeaderSize;
  from = body + (std::max(from, body) - body) / kTsPacketSize * kTsPacketSize;
  to = std::min(to, file.Size());
  std::vector<Found> found;
  UnitScanner scanner(index.Info().videoCodec, pid);
  const UnitScanner::Sink add = [&](const ScannedUnit& u) {
    if (u.pts != kNoPts) found.push_back({u.pos, index.Relative(u.pts), u.key});
  };
  std::vector<uint8_t> block(kBlock);
  uint64_t pos = from;
  while (pos < to) {
    if (firstKey && std::any_of(found.begin(), found.end(), [](const Found& f) { return f.key; }))
      break;
    const size_t got =
        file.Read(pos, block.data(), static_cast<size_t>(std::min<uint64_t>(kBlock, to - pos)));
    if (got == 0) break;
    const size_t used = scanner.Scan(block.data(), got, pos, pos + got >= to, add);
    if (used == 0) break;
    pos += used;
  }
  scanner.Finish(add);
  return found;
}

}  // namespace

KeyFrame KeyLocator::AtOrBefore(int64_t pts) const {
  if (auto known = index_.KeyAtOrBefore(pts)) return *known;
  // Between the last indexed key frame (at or before `pts`) and the end of the file.
  const std::vector<KeyFrame> keys = index_.Keys();
  KeyFrame lo = keys.empty() ? KeyFrame{} : keys.back();
  KeyFrame hi{file_.Size(), std::max(index_.EndPts(), lo.pts + 1)};
  for (int i = 0; i < kMaxProbes && hi.pos - lo.pos > span_ && hi.pts > lo.pts; ++i) {
    const double share = static_cast<double>(pts - lo.pts) / static_cast<double>(hi.pts - lo.pts);
    uint64_t guess = lo.pos + static_cast<uint64_t>(static_cast<double>(hi.pos - lo.pos) *
                                                    std::clamp(share, 0.0, 1.0));
    guess = std::clamp(guess, lo.pos + probe_ / 2, hi.pos - probe_);
    const std::vector<Found> found = Scan(file_, index_, videoPid_, guess, guess + probe_, true);
    const auto key = std::find_if(found.begin(), found.end(), [](const Found& f) { return f.key; });
    if (key != found.end()) {
      if (key->pts <= pts)
        lo = {key->pos, key->pts};
      else
        hi = {key->pos, key->pts};
    } else if (!found.empty() && found.front().pts > pts) {
      // Any picture later than `pts`: every key frame after it is later too.
      hi = {found.front().pos, found.front().pts};
    } else {
      break;  // a group longer than the look: scan the stretch
    }
  }
  KeyFrame best = lo;
  for (const Found& f : Scan(file_, index_, videoPid_, lo.pos, hi.pos, false))
    if (f.key && f.pts <= pts && f.pos >= best.pos) best = {f.pos, f.pts};
  return best;
}

KeyFrame KeyLocator::After(int64_t pts, uint64_t from) const {
  if (auto known = index_.KeyAfter(pts)) return *known;
  uint64_t pos = from;
  const uint64_t end = std::min(file_.Size(), from + kMaxGroup);
  while (pos < end) {
    const uint64_t to = std::min(end, pos + probe_);
    const std::vector<Found> found = Scan(file_, index_, videoPid_, pos, to, false);
    for (const Found& f : found)
      if (f.key && f.pts > pts && f.pos >= from) return {f.pos, f.pts};
    // The unit cut at `to` is scanned again by the next look.
    pos = found.empty() || found.back().pos <= pos ? to : found.back().pos;
    if (to >= end) break;
  }
  return {file_.Size(), index_.EndPts()};
}

}  // namespace tkl

#include "tkl_player/file_index.h"

#include <algorithm>
#include <limits>

namespace tkl {
namespace {

constexpr int64_t kWrap = int64_t{1} << 33;
// How far before time 0 a carried timestamp may lie and still read as before the file rather
// than as a day later.
constexpr int64_t kBeforeStart = int64_t{60} * 90000;
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

}  // namespace

FileIndex::FileIndex(const IndexOrigin& origin)
    : origin_(origin),
      frameDuration_(std::max<int64_t>(1, int64_t{90000} * origin.info.frameRateDen /
                                              std::max<uint32_t>(1, origin.info.frameRateNum))) {
  frontier_ = origin.firstKeyPos;
}

int64_t FileIndex::Relative(int64_t carriedPts) const {
  int64_t d = (carriedPts - origin_.originPts + kBeforeStart) % kWrap;
  if (d < 0) d += kWrap;
  return d - kBeforeStart;
}

void FileIndex::Add(const std::vector<ScannedUnit>& units) {
  std::lock_guard lock(mu_);
  for (const ScannedUnit& u : units) {
    // A unit without a timestamp follows its predecessor (in decode order) by one frame.
    const int64_t pts = u.pts != kNoPts ? Relative(u.pts) : lastPts_ + frameDuration_;
    lastPts_ = pts;
    if (pts < 0) continue;
    if (u.key) keys_.push_back({u.pos, pts});
    // Decode order differs from presentation order only by a few frames.
    auto at = pts_.end();
    while (at != pts_.begin() && *(at - 1) > pts) --at;
    pts_.insert(at, pts);
    maxPts_ = any_ ? std::max(maxPts_, pts) : pts;
    any_ = true;
  }
}

void FileIndex::Advance(uint64_t frontier, bool complete) {
  std::lock_guard lock(mu_);
  frontier_ = frontier;
  complete_ = complete;
}

bool FileIndex::Complete() const {
  std::lock_guard lock(mu_);
  return complete_;
}

uint64_t FileIndex::Frontier() const {
  std::lock_guard lock(mu_);
  return frontier_;
}

int64_t FileIndex::SettledLocked() const {
  if (complete_) return kForever;
  // Everything before the last key frame in file order is indexed. Frames before the key
  // frame ahead of it in time are then all there, also the leading pictures of an open GOP
  // that follow that key frame in the file.
  return keys_.size() >= 2 ? keys_[keys_.size() - 2].pts : -1;
}

size_t FileIndex::CountLocked() const {
  if (complete_) return pts_.size();
  const int64_t settled = SettledLocked();
  const auto firstOpen = std::lower_bound(pts_.begin(), pts_.end(), settled);
  const size_t known = static_cast<size_t>(firstOpen - pts_.begin());
  const int64_t from = known == 0 ? 0 : pts_[known - 1] + frameDuration_;
  const int64_t end = std::max(origin_.endPts, maxPts_ + frameDuration_);
  const int64_t rest = end > from ? (end - from + frameDuration_ / 2) / frameDuration_ : 0;
  return std::max(pts_.size(), known + static_cast<size_t>(rest));
}

size_t FileIndex::FrameCount() const {
  std::lock_guard lock(mu_);
  return CountLocked();
}

int64_t FileIndex::EndPts() const {
  std::lock_guard lock(mu_);
  if (complete_) return any_ ? maxPts_ + frameDuration_ : 0;
  return std::max(origin_.endPts, any_ ? maxPts_ + frameDuration_ : 0);
}

uint64_t FileIndex::TotalMs() const {
  return static_cast<uint64_t>(std::max<int64_t>(0, EndPts()) / 90);
}

std::optional<int64_t> FileIndex::FramePts(size_t number) const {
  std::lock_guard lock(mu_);
  if (number >= pts_.size() || pts_[number] >= SettledLocked()) return std::nullopt;
  return pts_[number];
}

size_t FileIndex::FrameNumber(int64_t pts) const {
  std::lock_guard lock(mu_);
  const int64_t settled = SettledLocked();
  if (pts < settled || pts_.empty()) {
    const auto it = std::lower_bound(pts_.begin(), pts_.end(), pts);
    return static_cast<size_t>(it - pts_.begin());
  }
  const auto firstOpen = std::lower_bound(pts_.begin(), pts_.end(), settled);
  const size_t known = static_cast<size_t>(firstOpen - pts_.begin());
  if (known == 0)
    return static_cast<size_t>((std::max<int64_t>(0, pts) + frameDuration_ / 2) / frameDuration_);
  const int64_t base = pts_[known - 1];
  return known - 1 +
         static_cast<size_t>((std::max<int64_t>(0, pts - base) + frameDuration_ / 2) /
                             frameDuration_);
}

std::optional<int64_t> FileIndex::FrameAtOrBefore(int64_t pts) const {
  std::lock_guard lock(mu_);
  if (pts_.empty()) return std::nullopt;
  // The answer is certain when a frame after `pts` is settled, or everything is.
  const int64_t settled = SettledLocked();
  const auto after = std::upper_bound(pts_.begin(), pts_.end(), pts);
  if (!complete_ && (after == pts_.end() || *after >= settled)) return std::nullopt;
  return after == pts_.begin() ? pts_.front() : *(after - 1);
}

std::optional<KeyFrame> FileIndex::KeyAtOrBefore(int64_t pts) const {
  std::lock_guard lock(mu_);
  if (keys_.empty()) return std::nullopt;
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), pts,
                                      [](int64_t t, const KeyFrame& k) { return t < k.pts; });
  // A later key frame could still be at or before `pts` unless one after it is indexed.
  if (after == keys_.end() && !complete_) return std::nullopt;
  return after == keys_.begin() ? keys_.front() : *(after - 1);
}

std::optional<KeyFrame> FileIndex::KeyAfter(int64_t pts) const {
  std::lock_guard lock(mu_);
  const auto after = std::upper_bound(keys_.begin(), keys_.end(), pts,
                                      [](int64_t t, const KeyFrame& k) { return t < k.pts; });
  if (after != keys_.end()) return *after;
  if (!complete_) return std::nullopt;
  return KeyFrame{origin_.fileSize, any_ ? maxPts_ + frameDuration_ : 0};
}

std::vector<KeyFrame> FileIndex::Keys() const {
  std::lock_guard lock(mu_);
  return keys_;
}

std::vector<int64_t> FileIndex::FrameTimes() const {
  std::lock_guard lock(mu_);
  return pts_;
}

}  // namespace tkl

/*
 * Keeps one run of decoded pictures in rising time order in a deque, with a running byte total.
 * Whenever that total passes the caller's budget, pictures are trimmed from the end away from
 * where new ones arrive. The neighbour queries bisect the deque and answer only when the time
 * asked lies inside the run, which keeps their iterator arithmetic in range.
 */
#include "tkl_player/frame_run.h"

#include <algorithm>

namespace tkl {

// Sums the sizes of the buffers the frame refers to; the budget is kept in this measure.
size_t FrameRun::BytesOf(const AVFrame* f) {
  size_t n = 0;
  for (const AVBufferRef* b : f->buf)
    if (b != nullptr) n += b->size;
  return n;
}

void FrameRun::Clear() {
  pictures_.clear();
  bytes_ = 0;
}

void FrameRun::PopFront() {
  bytes_ -= BytesOf(pictures_.front().frame.get());
  pictures_.pop_front();
}

void FrameRun::PopBack() {
  bytes_ -= BytesOf(pictures_.back().frame.get());
  pictures_.pop_back();
}

void FrameRun::Append(FramePtr frame, int64_t pts, size_t budget) {
  if (!frame) return;
  bytes_ += BytesOf(frame.get());
  pictures_.push_back({std::move(frame), pts});
  while (pictures_.size() > 1 && bytes_ > budget) PopFront();
}

void FrameRun::Prepend(FrameRun&& earlier, size_t budget) {
  while (!earlier.pictures_.empty()) {
    bytes_ += BytesOf(earlier.pictures_.back().frame.get());
    pictures_.push_front(std::move(earlier.pictures_.back()));
    earlier.pictures_.pop_back();
  }
  earlier.bytes_ = 0;
  while (pictures_.size() > 1 && bytes_ > budget) PopBack();
}

const AVFrame* FrameRun::Find(int64_t pts) const {
  const auto it = std::lower_bound(pictures_.begin(), pictures_.end(), pts,
                                   [](const Picture& p, int64_t t) { return p.pts < t; });
  return it != pictures_.end() && it->pts == pts ? it->frame.get() : nullptr;
}

std::optional<int64_t> FrameRun::Before(int64_t pts) const {
  // Because pts must be above Lo, lower_bound lands after the first picture, so it - 1 exists. For
  // example, with a run of 0, 3600, 7200 and a pts of 5000, the result is 3600.
  if (pictures_.empty() || pts <= Lo() || pts > Hi()) return std::nullopt;
  const auto it = std::lower_bound(pictures_.begin(), pictures_.end(), pts,
                                   [](const Picture& p, int64_t t) { return p.pts < t; });
  return (it - 1)->pts;
}

std::optional<int64_t> FrameRun::After(int64_t pts) const {
  if (pictures_.empty() || pts < Lo() || pts >= Hi()) return std::nullopt;
  const auto it = std::upper_bound(pictures_.begin(), pictures_.end(), pts,
                                   [](int64_t t, const Picture& p) { return t < p.pts; });
  return it->pts;
}

std::optional<int64_t> FrameRun::AtOrBefore(int64_t pts) const {
  if (pictures_.empty() || pts < Lo() || pts > Hi()) return std::nullopt;
  const auto it = std::upper_bound(pictures_.begin(), pictures_.end(), pts,
                                   [](int64_t t, const Picture& p) { return t < p.pts; });
  return (it - 1)->pts;
}

void FrameRun::DropAfter(int64_t pts) {
  while (!pictures_.empty() && pictures_.back().pts > pts) PopBack();
}

void FrameRun::DropBefore(int64_t pts) {
  while (!pictures_.empty() && pictures_.front().pts < pts) PopFront();
}

}  // namespace tkl

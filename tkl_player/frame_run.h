// Decoded pictures kept by a file session: one run of consecutive pictures (presentation
// order, no picture missing between the first and the last) within a byte budget, so that
// stepping back or playing backwards shows them again without decoding them again. A run that
// grows beyond its budget gives up the pictures at its far end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "tkl_player/av_ptr.h"

namespace tkl {

class FrameRun {
 public:
  struct Picture {
    FramePtr frame;
    int64_t pts = 0;
  };

  void Clear();
  bool Empty() const { return pictures_.empty(); }
  size_t Size() const { return pictures_.size(); }
  size_t Bytes() const { return bytes_; }
  int64_t Lo() const { return pictures_.front().pts; }
  int64_t Hi() const { return pictures_.back().pts; }

  // The next picture of the run; the earliest pictures go while the run is over `budget`.
  void Append(FramePtr frame, int64_t pts, size_t budget);
  // A run that ends just before this one begins goes in front; the latest pictures go while
  // the whole is over `budget`.
  void Prepend(FrameRun&& earlier, size_t budget);

  const AVFrame* Find(int64_t pts) const;
  // The picture before / after `pts` when the run holds both.
  std::optional<int64_t> Before(int64_t pts) const;
  std::optional<int64_t> After(int64_t pts) const;
  // The last picture at or before `pts` when the run reaches that far.
  std::optional<int64_t> AtOrBefore(int64_t pts) const;
  // Lets the pictures after `pts` go (playing backwards has shown them).
  void DropAfter(int64_t pts);
  // Lets the pictures before `pts` go.
  void DropBefore(int64_t pts);

 private:
  static size_t BytesOf(const AVFrame* f);
  void PopFront();
  void PopBack();

  std::deque<Picture> pictures_;
  size_t bytes_ = 0;
};

}  // namespace tkl

#include "tkl_player/file_index.h"

#include <algorithm>
#include <fstream>

#include "tkl_player/pts_unwrapper.h"
#include "tkl_player/ts_demuxer.h"

namespace tkl {

std::optional<FileIndex> FileIndex::Build(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  uint8_t header[common::kStreamHeaderSize];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  auto info = common::ParseStreamHeader(header, sizeof header);
  if (!info) return std::nullopt;

  FileIndex index;
  index.info_ = *info;
  index.frameDuration_ = std::max<int64_t>(
      1, int64_t{90000} * info->frameRateDen / std::max<uint32_t>(1, info->frameRateNum));

  // Units in file order; a unit without a timestamp follows its predecessor by one frame.
  std::vector<IndexedFrame> units;
  PtsUnwrapper unwrap;
  TsDemuxer demux(
      [&](EsUnit&& u) {
        // Pictures before the first key frame cannot be decoded: they are not frames.
        if (u.kind != EsUnit::Kind::kVideo || (units.empty() && !u.key)) return;
        IndexedFrame f;
        f.pos = u.pos;
        f.key = u.key;
        if (u.pts != kNoPts)
          f.pts = unwrap(u.pts);
        else
          f.pts = units.empty() ? 0 : units.back().pts + index.frameDuration_;
        units.push_back(f);
      },
      common::kStreamHeaderSize, info->videoCodec);
  std::vector<char> block(1 << 18);
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const auto got = static_cast<size_t>(in.gcount());
    if (got == 0) break;
    demux.Feed(reinterpret_cast<const uint8_t*>(block.data()), got);
  }
  demux.Flush();
  index.fileSize_ = demux.Position();

  for (const IndexedFrame& f : units) {
    index.ptsByPos_[f.pos] = f.pts;
    if (f.key) index.keys_.push_back(f);
  }
  index.frames_ = std::move(units);
  std::stable_sort(index.frames_.begin(), index.frames_.end(),
                   [](const IndexedFrame& a, const IndexedFrame& b) { return a.pts < b.pts; });
  for (size_t i = 0; i < index.frames_.size(); ++i)
    index.byPts_.emplace(index.frames_[i].pts, static_cast<int>(i));
  return index;
}

int FileIndex::IndexOfPts(int64_t pts) const {
  const auto it = byPts_.find(pts);
  return it == byPts_.end() ? -1 : it->second;
}

std::optional<int64_t> FileIndex::PtsAtPos(uint64_t pos) const {
  const auto it = ptsByPos_.find(pos);
  if (it == ptsByPos_.end()) return std::nullopt;
  return it->second;
}

size_t FileIndex::FrameAtMs(uint64_t ms) const {
  if (frames_.empty()) return 0;
  const int64_t target = frames_.front().pts + static_cast<int64_t>(ms) * 90;
  const auto it = std::upper_bound(frames_.begin(), frames_.end(), target,
                                   [](int64_t t, const IndexedFrame& f) { return t < f.pts; });
  return it == frames_.begin() ? 0 : static_cast<size_t>(it - frames_.begin()) - 1;
}

uint64_t FileIndex::MsOfFrame(size_t index) const {
  if (index >= frames_.size()) return 0;
  return static_cast<uint64_t>((frames_[index].pts - frames_.front().pts) / 90);
}

uint64_t FileIndex::TotalMs() const {
  if (frames_.empty()) return 0;
  return static_cast<uint64_t>((frames_.back().pts - frames_.front().pts + frameDuration_) / 90);
}

uint64_t FileIndex::KeyPosAtOrBefore(size_t index) const {
  if (frames_.empty() || keys_.empty()) return common::kStreamHeaderSize;
  const int64_t pts = frames_[std::min(index, frames_.size() - 1)].pts;
  uint64_t pos = keys_.front().pos;
  for (const IndexedFrame& k : keys_)
    if (k.pts <= pts) pos = k.pos;
  return pos;
}

uint64_t FileIndex::KeyPosAfter(size_t index) const {
  if (frames_.empty()) return fileSize_;
  const int64_t pts = frames_[std::min(index, frames_.size() - 1)].pts;
  for (const IndexedFrame& k : keys_)
    if (k.pts > pts) return k.pos;
  return fileSize_;
}

}  // namespace tkl

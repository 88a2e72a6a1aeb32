#include "tkl_player/file_probe.h"

#include <algorithm>

#include "tkl_player/video_decoder.h"

namespace tkl {
namespace {

constexpr size_t kBlock = 256u << 10;
// A key frame larger than this is not one the library plays.
constexpr uint64_t kMaxKeyFrameBytes = 16u << 20;
// Key frames tried, in the first seconds, before the body counts as not decodable.
constexpr int kKeysTried = 3;

// Scans [from, to) of the file; units go to `sink`. Returns where scanning stopped.
uint64_t ScanRange(const RecordingFile& file, UnitScanner& scanner, uint64_t from, uint64_t to,
                   size_t blockSize, const UnitScanner::Sink& sink,
                   const std::function<bool(uint64_t pos)>& enough) {
  std::vector<uint8_t> block(blockSize);
  uint64_t pos = from;
  while (pos < to && !enough(pos)) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(blockSize, to - pos));
    const size_t got = file.Read(pos, block.data(), want);
    if (got == 0) break;
    const bool final = pos + got >= file.Size();  // only the file's end ends a packet early
    const size_t used = scanner.Scan(block.data(), got, pos, final, sink);
    if (used == 0) break;
    pos += used;
  }
  return pos;
}

}  // namespace

FramePtr DecodeKeyFrame(const RecordingFile& file, common::VideoCodec codec, uint64_t pos,
                        uint64_t end) {
  end = std::min({end, file.Size(), pos + kMaxKeyFrameBytes});
  if (end <= pos) return nullptr;
  std::vector<uint8_t> bytes(static_cast<size_t>(end - pos));
  bytes.resize(file.Read(pos, bytes.data(), bytes.size()));
  std::optional<EsUnit> unit;
  TsDemuxer demux(
      [&](EsUnit&& u) {
        if (!unit && u.kind == EsUnit::Kind::kVideo) unit = std::move(u);
      },
      pos, codec);
  demux.Feed(bytes.data(), bytes.size());
  demux.Flush();
  if (!unit) return nullptr;
  VideoDecoder decoder;
  if (!decoder.Open(codec, 1)) return nullptr;
  FramePtr picture;
  const auto keep = [&](AVFrame* f) {
    if (!picture && f->width > 0 && f->height > 0) picture.reset(av_frame_clone(f));
  };
  decoder.Decode(unit->data.data(), unit->data.size(), 0, keep);
  decoder.Drain(keep);
  return picture;
}

std::optional<ProbeResult> ProbeRecording(const std::filesystem::path& path,
                                          const ProbeLimits& limits) {
  ProbeResult r;
  r.file = RecordingFile::Open(path);
  if (!r.file) return std::nullopt;
  const RecordingFile& file = *r.file;
  uint8_t header[common::kStreamHeaderSize];
  if (file.Read(0, header, sizeof header) != sizeof header) return std::nullopt;
  const std::optional<common::StreamInfo> info = common::ParseStreamHeader(header, sizeof header);
  if (!info) return std::nullopt;
  const common::VideoCodec codec = info->videoCodec;
  const uint64_t size = file.Size();
  const uint64_t body = common::kStreamHeaderSize;

  // The head: units from the start, until a key frame and then `headBytes`.
  std::vector<ScannedUnit> head;
  int64_t firstPts = kNoPts;
  bool late = false;
  size_t keys = 0;
  UnitScanner scanner(codec);
  const UnitScanner::Sink collect = [&](const ScannedUnit& u) {
    if (keys == 0) {
      if (firstPts == kNoPts) firstPts = u.pts;
      // Units without a time stamp say nothing of how late the key frame is.
      if (!u.key && u.pts != kNoPts && firstPts != kNoPts &&
          ((u.pts - firstPts) & ((int64_t{1} << 33) - 1)) > limits.firstKeySeconds * 90000) {
        late = true;
        return;
      }
    }
    if (u.key) ++keys;
    if (keys > 0) head.push_back(u);
  };
  // Blocks no larger than the head, so that a small head stays small.
  const size_t block =
      static_cast<size_t>(std::clamp<uint64_t>(limits.headBytes, 2 * kTsPacketSize * 8, kBlock));
  uint64_t pos = ScanRange(file, scanner, body, std::min(size, body + limits.firstKeyBytes), block,
                           collect, [&](uint64_t) { return keys > 0 || late; });
  if (keys == 0) return std::nullopt;
  pos = ScanRange(file, scanner, pos, std::min(size, std::max(pos, body + limits.headBytes)), block,
                  collect, [](uint64_t) { return false; });
  // At least the unit after the first key frame, which ends it.
  if (head.size() < 2)
    pos = ScanRange(file, scanner, pos, size, block, collect,
                    [&](uint64_t) { return head.size() >= 2; });
  r.scannedTo = pos;
  if (r.scannedTo >= size) {
    scanner.Finish(collect);
    r.scannedAll = true;
  }

  // The first key frame that decodes, among the first few, becomes the file's time 0.
  size_t origin = head.size();
  int tried = 0;
  for (size_t i = 0; i < head.size() && tried < kKeysTried; ++i) {
    if (!head[i].key) continue;
    if (head[i].pts != kNoPts && firstPts != kNoPts &&
        ((head[i].pts - firstPts) & ((int64_t{1} << 33) - 1)) > limits.firstKeySeconds * 90000)
      break;
    ++tried;
    const uint64_t end = i + 1 < head.size() ? head[i + 1].pos : size;
    r.firstPicture = DecodeKeyFrame(file, codec, head[i].pos, end);
    if (r.firstPicture) {
      origin = i;
      break;
    }
  }
  if (!r.firstPicture) return std::nullopt;
  head.erase(head.begin(), head.begin() + static_cast<ptrdiff_t>(origin));

  r.origin.info = *info;
  r.origin.originPts = head.front().pts == kNoPts ? 0 : head.front().pts;
  r.origin.firstKeyPos = head.front().pos;
  r.origin.fileSize = size;
  r.videoPid = scanner.VideoPid();
  r.units = std::move(head);

  // The end time: the latest timestamp among the units of the tail.
  FileIndex times(r.origin);
  int64_t end = 0;
  const auto latest = [&](const std::vector<ScannedUnit>& units) {
    for (const ScannedUnit& u : units)
      if (u.pts != kNoPts) end = std::max(end, times.Relative(u.pts) + times.FrameDuration());
  };
  latest(r.units);
  if (!r.scannedAll) {
    for (uint64_t tail = 1u << 20; tail <= (64u << 20); tail *= 4) {
      uint64_t from = size > tail ? size - tail : body;
      from = std::max(from, r.scannedTo);
      from = body + (from - body) / kTsPacketSize * kTsPacketSize;
      std::vector<ScannedUnit> units;
      UnitScanner tailScanner(codec, r.videoPid);
      const UnitScanner::Sink add = [&](const ScannedUnit& u) { units.push_back(u); };
      ScanRange(file, tailScanner, from, size, kBlock, add, [](uint64_t) { return false; });
      tailScanner.Finish(add);
      latest(units);
      if (!units.empty() || from <= r.scannedTo) break;
    }
  }
  r.origin.endPts = end;
  r.scanner.emplace(std::move(scanner));
  return r;
}

}  // namespace tkl

/*
 * Writes and reads the fixed 1024-byte stream header as ten little-endian 32-bit fields at fixed
 * offsets, with the rest zero. Put32 and Get32 are exact inverses, so a header built from valid
 * info parses back to the same values. Parsing checks magic, version, codecs and ranges in that
 * order and stops at the first failure, giving its reason.
 */
#include "common/stream_header.h"

#include <cstring>

namespace common {
namespace {

// Byte offsets of the ten 4-byte fields, packed back to back from 0 to 39.
enum Offset : size_t {
  kMagic = 0,
  kVersion = 4,
  kVideoCodec = 8,
  kWidth = 12,
  kHeight = 16,
  kFrameRateNum = 20,
  kFrameRateDen = 24,
  kAudioCodec = 28,
  kSampleRate = 32,
  kChannels = 36,
};

void Put32(StreamHeaderBytes& b, size_t at, uint32_t v) {
  // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

std::optional<StreamInfo> Fail(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return std::nullopt;
}

}  // namespace

StreamHeaderBytes BuildStreamHeader(const StreamInfo& info) {
  StreamHeaderBytes b{};
  std::memcpy(b.data() + kMagic, kStreamMagic.data(), kStreamMagic.size());
  Put32(b, kVersion, info.version);
  Put32(b, kVideoCodec, static_cast<uint32_t>(info.videoCodec));
  Put32(b, kWidth, info.width);
  Put32(b, kHeight, info.height);
  Put32(b, kFrameRateNum, info.frameRateNum);
  Put32(b, kFrameRateDen, info.frameRateDen);
  Put32(b, kAudioCodec, static_cast<uint32_t>(info.audioCodec));
  // Without audio, the rate and channel fields are written as zero whatever info holds, so a
  // header without sound never carries leftover values.
  Put32(b, kSampleRate, info.HasAudio() ? info.sampleRate : 0);
  Put32(b, kChannels, info.HasAudio() ? info.channels : 0);
  return b;
}

std::optional<StreamInfo> ParseStreamHeader(const uint8_t* data, size_t size, std::string* why) {
  if (data == nullptr || size < kStreamHeaderSize) return Fail(why, "short header");
  if (std::memcmp(data + kMagic, kStreamMagic.data(), kStreamMagic.size()) != 0)
    return Fail(why, "wrong magic");
  StreamInfo s;
  s.version = Get32(data, kVersion);
  if (s.version != kStreamVersion) return Fail(why, "unsupported version");
  const uint32_t video = Get32(data, kVideoCodec);
  if (video != static_cast<uint32_t>(VideoCodec::kH264) &&
      video != static_cast<uint32_t>(VideoCodec::kH265))
    return Fail(why, "unknown video codec");
  s.videoCodec = static_cast<VideoCodec>(video);
  s.width = Get32(data, kWidth);
  s.height = Get32(data, kHeight);
  if (s.width < 16 || s.height < 16 || s.width > 4096 || s.height > 4096)
    return Fail(why, "bad picture size");
  s.frameRateNum = Get32(data, kFrameRateNum);
  s.frameRateDen = Get32(data, kFrameRateDen);
  // A zero in either part is refused before the division runs, so it never divides by zero. The
  // division is integer: 30000/1001 gives 29 and passes, while 121/1 fails.
  if (s.frameRateNum == 0 || s.frameRateDen == 0 || s.frameRateNum / s.frameRateDen > 120)
    return Fail(why, "bad frame rate");
  const uint32_t audio = Get32(data, kAudioCodec);
  // Codec values run without gaps from 0 to kMp2, so one upper bound rejects every unknown value.
  if (audio > static_cast<uint32_t>(AudioCodec::kMp2)) return Fail(why, "unknown audio codec");
  s.audioCodec = static_cast<AudioCodec>(audio);
  s.sampleRate = Get32(data, kSampleRate);
  s.channels = Get32(data, kChannels);
  if (s.HasAudio() &&
      (s.sampleRate < 8000 || s.sampleRate > 96000 || s.channels < 1 || s.channels > 2))
    return Fail(why, "bad audio format");
  return s;
}

}  // namespace common

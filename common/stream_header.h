// The 1024-byte stream header that begins every DVR stream and every recording file; an
// MPEG transport stream follows it. Layout and meaning: docs/stream-format.md. Shared by the
// media library, the DVR simulator, the media source and the tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace common {

constexpr size_t kStreamHeaderSize = 1024;
// "TVSH" in the first four bytes.
constexpr std::array<uint8_t, 4> kStreamMagic = {'T', 'V', 'S', 'H'};
constexpr uint32_t kStreamVersion = 1;

// 1 was the only value before H.265; old recordings keep reading as H.264.
enum class VideoCodec : uint32_t { kH264 = 1, kH265 = 2 };
enum class AudioCodec : uint32_t { kNone = 0, kAac = 1, kMp2 = 2 };

// The media stream type the library reports: 1 has no sound, 2 has one audio stream.
constexpr int32_t kStreamTypeVideoOnly = 1;
constexpr int32_t kStreamTypeVideoAudio = 2;

struct StreamInfo {
  uint32_t version = kStreamVersion;
  VideoCodec videoCodec = VideoCodec::kH264;
  uint32_t width = 352;
  uint32_t height = 288;
  uint32_t frameRateNum = 25;
  uint32_t frameRateDen = 1;
  AudioCodec audioCodec = AudioCodec::kNone;
  uint32_t sampleRate = 0;  // Hz, 0 without audio
  uint32_t channels = 0;    // 0 without audio

  bool HasAudio() const { return audioCodec != AudioCodec::kNone; }
  int32_t StreamType() const { return HasAudio() ? kStreamTypeVideoAudio : kStreamTypeVideoOnly; }
};

using StreamHeaderBytes = std::array<uint8_t, kStreamHeaderSize>;

// Little-endian fields at the offsets of docs/stream-format.md; the rest is zero.
StreamHeaderBytes BuildStreamHeader(const StreamInfo& info);

// Reads and checks a header: magic, version, known codecs and sane values. On failure
// returns nullopt and, when `why` is given, a short reason.
std::optional<StreamInfo> ParseStreamHeader(const uint8_t* data, size_t size,
                                            std::string* why = nullptr);

}  // namespace common

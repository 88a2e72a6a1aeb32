// Fuzz target for file mode: a recording file (a valid stream header, chosen by the first
// input byte, followed by the input's bytes as its transport stream) is indexed as file mode
// does at open, and then stepped through the way playback seeks and steps: to a key frame at
// or before a frame, decoding forward to it, and frame by frame after it. The second and
// third input bytes choose the frames. Checks what playback relies on: a valid header always
// opens, key-frame positions lie in the file, the one at or before a frame never follows the
// one after it, and every time maps to a frame that exists.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/stream_header.h"
#include "tkl_player/file_cursor.h"
#include "tkl_player/file_index.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

const std::string& ScratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/file-mode-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::atexit([] { std::remove(ScratchFile().c_str()); });
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  if (size < 3) return 0;
  common::StreamInfo info;
  info.videoCodec = (data[0] & 4) ? common::VideoCodec::kH265 : common::VideoCodec::kH264;
  info.audioCodec = static_cast<common::AudioCodec>(data[0] % 3);
  info.sampleRate = info.HasAudio() ? 16000 : 0;
  info.channels = info.HasAudio() ? 1 : 0;
  const uint8_t pickA = data[1], pickB = data[2];
  data += 3;
  size -= 3;

  const auto header = common::BuildStreamHeader(info);
  {
    std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(header.data(), 1, header.size(), f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::optional<tkl::FileIndex> index = tkl::FileIndex::Build(ScratchFile());
  Check(index.has_value());  // a valid header always opens
  const size_t frames = index->FrameCount();
  const uint64_t fileSize = index->FileSize();
  for (size_t i = 0; i < frames; ++i) {
    const uint64_t at = index->KeyPosAtOrBefore(i), after = index->KeyPosAfter(i);
    Check(at <= after && after <= fileSize);
    Check(index->FrameAtMs(index->MsOfFrame(i)) < frames);
  }
  if (frames == 0) return 0;

  // Seek to a frame as playback does, then step forward a few frames.
  tkl::FileCursor cursor(ScratchFile(), *index, [](const tkl::EsUnit&) {});
  if (!cursor.IsOpen()) return 0;
  for (const uint8_t pick : {pickA, pickB}) {
    const size_t target = pick % frames;
    const int64_t pts = index->Frames()[target].pts;
    cursor.SeekTo(index->KeyPosAtOrBefore(target));
    int decoded = 0;
    while (AVFrame* f = cursor.Peek()) {
      const bool reached = f->pts >= pts;
      cursor.Pop();
      if (reached && ++decoded > 3) break;  // the frame and three steps after it
    }
  }
  return 0;
}

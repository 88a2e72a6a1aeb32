// Fuzz target for file mode through the library's functions: a recording file (a valid
// stream header, chosen by the first input byte, followed by the input's bytes as its
// transport stream) is opened (probing and indexing), then sought to a time and stepped
// forward and back, with the key-frame positions asked for on the way. The second and third
// input bytes choose the time and the steps. Checks what playback and the clip editor rely
// on: the key frame at the play position never lies after the next one, and both lie in the
// file.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/stream_header.h"
#include "platform/headless_window.h"
#include "tkl_player/TKL_Player.h"
#include "tkl_player/TKL_PlayerExt.h"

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

// Commands run on the file session's thread: wait (briefly) until the position moves.
void WaitForMove(int32_t h, uint32_t from) {
  for (int i = 0; i < 20 && RODIVODOD_FileGetPlayedFrame(h) == from; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void CheckKeyPositions(int32_t h, uint64_t fileSize) {
  uint32_t key = 0, next = 0;
  if (RODIVODOD_GetKeyFramePos(h, &key) == 0 || RODIVODOD_GetNextKeyFramePos(h, &next) == 0) return;
  Check(key <= next);
  Check(next <= fileSize);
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
  const uint8_t when = data[1], steps = data[2];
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
  const uint64_t fileSize = header.size() + size;

  platform::HeadlessWindow window(64, 48, false);
  const int32_t h = RODIVODOD_CreatePlayer(5, 0);
  if (h < 0) return 0;
  RODIVODOD_SetVideoWindow(h, &window, 0);
  if (RODIVODOD_FileOpen(h, ScratchFile().c_str()) != 0) {
    TKL_FileSetEveryFrame(h, 1);
    const uint32_t total = RODIVODOD_FileGetTotalTime(h);
    CheckKeyPositions(h, fileSize);
    RODIVODOD_FileSetPlayTime(h, static_cast<uint32_t>(uint64_t{total} * when / 255));
    WaitForMove(h, 0);
    CheckKeyPositions(h, fileSize);
    for (int i = 0; i < 4; ++i) {
      const uint32_t at = RODIVODOD_FileGetPlayedFrame(h);
      RODIVODOD_FileStepPlay(h, (steps >> i) & 1);
      WaitForMove(h, at);
      CheckKeyPositions(h, fileSize);
    }
    RODIVODOD_FileClose(h);
  }
  RODIVODOD_ReleasePlayer(h);
  return 0;
}

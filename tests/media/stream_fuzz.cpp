// Fuzz target for the stream path: a valid stream header (video only, AAC or MP2, chosen by
// the first input byte) followed by arbitrary bytes, fed in pieces whose sizes the input
// also chooses, through demuxing, decoding, scaling and sound.
#include <cstddef>
#include <cstdint>

#include "common/stream_header.h"
#include "platform/headless_window.h"
#include "tkl_player/stream_decoder.h"
#include "tkl_player/video_output.h"

extern "C" {
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    av_log_set_level(AV_LOG_QUIET);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  common::StreamInfo info;
  info.audioCodec = static_cast<common::AudioCodec>(data[0] % 3);
  info.sampleRate = info.HasAudio() ? 16000 : 0;
  info.channels = info.HasAudio() ? 1 : 0;
  const auto header = common::BuildStreamHeader(info);
  if (!common::ParseStreamHeader(header.data(), header.size())) __builtin_trap();
  const int split = 1 + data[1] * 8;
  data += 2;
  size -= 2;

  platform::HeadlessWindow window(64, 48, false);
  tkl::VideoOutput video;
  video.SetWindow(&window);
  tkl::AudioOutput audio("null");
  audio.Configure(info);
  audio.SetEnabled(true);
  tkl::StreamDecoder decoder(common::VideoCodec::kH264, audio,
                             [&](AVFrame* f, int64_t pts, tkl::LiveTime) { video.Show(f, pts / 90); });
  for (size_t at = 0; at < size; at += static_cast<size_t>(split)) {
    const size_t n = std::min(size - at, static_cast<size_t>(split));
    decoder.Feed(data + at, n, at > 0 && (data[at] & 0x3f) == 0x3f, true);
  }
  return 0;
}

#include "tkl_player/alsa_sink.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace tkl {
namespace {

// ALSA reports a missing card on stderr; a machine without sound is normal here (servers, CI).
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

AlsaSink::~AlsaSink() {
  if (pcm_ != nullptr) snd_pcm_close(pcm_);
}

bool AlsaSink::Open(int sampleRate, int channels) {
  if (pcm_ != nullptr) return true;
  if (failed_) return false;
  static std::once_flag quiet;
  std::call_once(quiet, [] { snd_lib_error_set_handler(&QuietAlsaErrors); });
  failed_ = true;
  if (snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
    pcm_ = nullptr;
    return false;
  }
  // 200 ms of device buffer: enough against scheduling jitter, short enough for live sound.
  if (snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(channels), static_cast<unsigned>(sampleRate), 1,
                         200000) < 0) {
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
    return false;
  }
  failed_ = false;
  return true;
}

long AlsaSink::Write(const int16_t* samples, long frames) {
  if (pcm_ == nullptr) return 0;
  snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
  if (n == -EPIPE || n == -ESTRPIPE) {  // underrun or suspend: start again
    snd_pcm_prepare(pcm_);
    n = snd_pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
  }
  return n < 0 ? 0 : static_cast<long>(n);
}

void AlsaSink::Drop() {
  if (pcm_ != nullptr) {
    snd_pcm_drop(pcm_);
    snd_pcm_prepare(pcm_);
  }
}

}  // namespace tkl

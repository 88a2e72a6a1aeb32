// Sound to an ALSA device ("default" normally, through ALSA's plug layer, which converts
// rate and channels). Writes never block: what the device has no room for is dropped, so a
// decode thread is never held up by the sound card. Without a device nothing is played and
// nothing fails.
#pragma once

#include <cstdint>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace tkl {

class AlsaSink {
 public:
  explicit AlsaSink(std::string device) : device_(std::move(device)) {}
  ~AlsaSink();
  AlsaSink(const AlsaSink&) = delete;
  AlsaSink& operator=(const AlsaSink&) = delete;

  // Opens the device for 16-bit interleaved sound; false (and no further tries) when there
  // is none.
  bool Open(int sampleRate, int channels);
  bool IsOpen() const { return pcm_ != nullptr; }
  // Plays `frames` sample frames; returns how many the device took.
  long Write(const int16_t* samples, long frames);
  // Drops what the device still holds (a seek or a pause).
  void Drop();

 private:
  std::string device_;
  snd_pcm_t* pcm_ = nullptr;
  bool failed_ = false;
};

}  // namespace tkl

// Sound of one player: decodes the audio units (AAC or MP2) and plays them on the default
// ALSA device while sound is enabled and audible. Sound plays only at normal speed: while
// paused, fast or slow, the audio units are skipped (consumed silently) and the decoder
// starts fresh when sound resumes. With no output device the sound is decoded and dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "common/stream_header.h"
#include "tkl_player/ts_demuxer.h"

namespace tkl {

class AudioOutput {
 public:
  // `device` is the ALSA device name; tests use "null".
  explicit AudioOutput(std::string device = "default");
  ~AudioOutput();

  void SetEnabled(bool on) { enabled_.store(on); }
  bool Enabled() const { return enabled_.load(); }
  // The codec of the units that follow (a stream or file was opened); drops held sound.
  void Configure(const common::StreamInfo& info);
  // One audio unit, from the decode thread. `audible` is false when the sound must not be
  // heard now (paused, not at normal speed, seeking).
  void Submit(const EsUnit& unit, bool audible);
  // Forgets decoder state and the sound the device holds (after a seek or a gap).
  void Reset();

  uint64_t SamplesDecoded() const { return decoded_.load(); }
  uint64_t SamplesPlayed() const { return played_.load(); }

 private:
  class Impl;
  const std::string device_;
  std::mutex mu_;
  std::unique_ptr<Impl> impl_;
  bool wasAudible_ = false;
  std::atomic<bool> enabled_{false};
  std::atomic<uint64_t> decoded_{0};
  std::atomic<uint64_t> played_{0};
};

}  // namespace tkl

// Sound of one player: decodes the audio units (AAC or MP2) and plays them on the default
// output device while enabled. Sound plays only at normal speed; at any other speed the
// audio is consumed silently. With no output device the sound is consumed silently too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "common/stream_header.h"
#include "tkl_player/ts_demuxer.h"

namespace tkl {

class AudioOutput {
 public:
  AudioOutput();
  ~AudioOutput();

  void SetEnabled(bool on) { enabled_.store(on); }
  bool Enabled() const { return enabled_.load(); }
  // The codec of the units that follow (a stream or file was opened); drops held sound.
  void Configure(const common::StreamInfo& info);
  // One audio unit. `audible` is false when the sound must not be heard now (paused,
  // not at normal speed); the unit is consumed either way.
  void Submit(const EsUnit& unit, bool audible);
  // Forgets decoder state and queued sound (after a seek or a gap).
  void Reset();
  uint64_t SamplesDecoded() const { return samples_.load(); }

 private:
  class Impl;
  std::mutex mu_;
  std::unique_ptr<Impl> impl_;
  std::atomic<bool> enabled_{false};
  std::atomic<uint64_t> samples_{0};
};

}  // namespace tkl

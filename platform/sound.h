// PlaySoundA of the original platform. The system only ever calls it to stop the waveform
// sound of the process (no sound name, SND_FILENAME | SND_ASYNC) when a link with alarm
// reception ends. Nothing in this build plays waveform sounds through it, so the stand-in
// has nothing to stop: it accepts the call and does nothing.
#pragma once

#include <cstdint>

namespace win {

constexpr uint32_t SND_ASYNC = 0x0001;
constexpr uint32_t SND_FILENAME = 0x00020000;

// No-op stand-in; returns true as the original does for a stop request.
bool PlaySoundA(const char* sound, void* module, uint32_t flags);

}  // namespace win

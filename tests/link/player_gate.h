// Holds the real media library's RODIVODOD_CreatePlayer or RODIVODOD_ReleasePlayer on cue, so
// that a test can keep a link's worker inside its start or end steps. The test binary's own
// definitions of the two functions come first; they wait while held, then call the library's.
#pragma once

#include <string>

namespace player_gate {

// name: "CreatePlayer" or "ReleasePlayer". A held call waits until Release (at most 10 s).
void Hold(const std::string& name);
void Release(const std::string& name);
bool Waiting(const std::string& name);

}  // namespace player_gate

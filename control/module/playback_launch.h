// The launch of recording playback: Pelvora is loaded from DataFolder for each launch, its
// PlayerDoModal runs the playback dialog modally with the recording drive, and it is
// unloaded again afterwards.
#pragma once

#include "control/settings/settings_records.h"

namespace telvista {

// Failure messages go to the prompt service, owned by `owner` (the control's widget).
void LaunchPlayback(const GlobalConfig& config, void* owner);

}  // namespace telvista

// The camera codes of the side panel: four ASCII characters, the function then the phase,
// "01" when the left button goes down on a button and "02" when it comes up on it.
#pragma once

#include <cstdint>

namespace telvista {

// The code for a press on button b (5..15); null for the centre dot and other buttons.
const char* PressCode(int button);
// The code for a release on button b (5..15), null for other buttons. The centre dot sends
// "0501" while autoToggle is 0 and "0502" while it is 1, and flips autoToggle.
const char* ReleaseCode(int button, int32_t& autoToggle);

}  // namespace telvista

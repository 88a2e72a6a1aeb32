/*
 * Maps side-panel button numbers to camera codes through a table indexed from kFirstCameraButton;
 * the centre dot has null table codes and instead alternates two release codes through a toggle
 * held by the caller.
 */
#include "control/module/camera_codes.h"

#include "control/module/wall_geometry.h"

namespace telvista {
namespace {

struct Codes {
  const char* press;
  const char* release;
};

// Buttons 5..15: arrows left, right, up, down; centre dot; iris, focus and zoom +/-.
constexpr Codes kCodes[] = {{"0101", "0102"}, {"0201", "0202"},   {"0301", "0302"},
                            {"0401", "0402"}, {nullptr, nullptr}, {"1001", "1002"},
                            {"1101", "1102"}, {"0601", "0602"},   {"0701", "0702"},
                            {"0801", "0802"}, {"0901", "0902"}};

bool IsCameraButton(int b) {
  // Guards the table index; kPanelButtonCount itself is outside the range.
  return b >= kFirstCameraButton && b < kPanelButtonCount;
}

}  // namespace

const char* PressCode(int button) {
  return IsCameraButton(button) ? kCodes[button - kFirstCameraButton].press : nullptr;
}

const char* ReleaseCode(int button, int32_t& autoToggle) {
  // Checked before the table, whose entry for the centre dot is null.
  if (button == kCentreDotButton) {
    const char* code = autoToggle == 0 ? "0501" : "0502";
    // The flip follows the choice: a toggle of 0 sends "0501" and leaves 1, so the next release
    // sends "0502".
    autoToggle = autoToggle == 0 ? 1 : 0;
    return code;
  }
  return IsCameraButton(button) ? kCodes[button - kFirstCameraButton].release : nullptr;
}

}  // namespace telvista

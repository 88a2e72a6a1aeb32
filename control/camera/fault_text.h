// What a camera fault means, in the words the event log and the settings dialog use.
#pragma once

#include <string>

#include "control/camera/rtsp_input.h"

namespace telvista::camera {

// GBK text without the window number, e.g. "摄像机拒绝了用户名或密码". A text that names the
// camera shows its URL without the password.
std::string FaultText(const FaultInfo& fault, const std::string& url);

}  // namespace telvista::camera

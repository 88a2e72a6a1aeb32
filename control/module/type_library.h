// The module's type library TELVISTALib 1.0, the resource that DllRegisterServer registers.
#pragma once

#include "platform/class_registration.h"

namespace telvista {

const platform::TypeLibrary& TelvistaTypeLibrary();

}  // namespace telvista

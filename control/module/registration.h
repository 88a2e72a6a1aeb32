// Self-registration of the module: the type library, the control class and the property
// page, in the prefix's registry.
#pragma once

#include <string>

#include "platform/component.h"

namespace telvista {

// 1. the type library (else SELFREG_E_TYPELIB), 2. both classes (else SELFREG_E_CLASS),
// 3. S_OK. What was done before a failure stays done.
win::HRESULT RegisterServer(const std::string& modulePath);
// The same steps in reverse sense: type library 1.0 (locale 0), then both classes.
win::HRESULT UnregisterServer();

}  // namespace telvista

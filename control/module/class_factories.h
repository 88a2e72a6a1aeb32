// The module's two class factories (the control and its property page), as
// DllGetClassObject hands them out.
#pragma once

#include "platform/component.h"

namespace telvista {

// The factory of `clsid` asked for by `iid`; CLASS_E_CLASSNOTAVAILABLE for other classes.
win::HRESULT GetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** out);

}  // namespace telvista

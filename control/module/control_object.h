// The component object of the control: what the class factory creates and the container
// holds. It owns the CTelvistaCtrl widget, creates its window on request, runs the
// Properties verb and dispatches AboutBox by DISPID.
#pragma once

#include "platform/component.h"

namespace telvista {

// A new control object with one reference, or null when the module cannot make one.
platform::Unknown* CreateControlObject();

}  // namespace telvista

/*
 * Writes and removes the module's registry entries in two sessions, first the type library and
 * then the two classes, each saved before the next starts.
 */
#include "control/module/registration.h"

#include "control/module/telvista_ids.h"
#include "control/module/type_library.h"
#include "platform/class_registration.h"
#include "platform/registry.h"

namespace telvista {
namespace {

// Only the control entry carries a ProgID, toolbox bitmap, misc status and type library link; the
// page entry has just its class id, name and path.
platform::ClassRegistration ControlClass(const std::string& modulePath) {
  platform::ClassRegistration c;
  c.clsid = CLSID_TelvistaCtrl;
  c.typeName = kControlTypeName;
  c.modulePath = modulePath;
  c.isControl = true;
  c.progId = kControlProgId;
  c.toolboxBitmap = kToolboxBitmap;
  c.miscStatus = kMiscStatus;
  c.typeLib = LIBID_TELVISTALib;
  c.typeLibMajor = kTypeLibMajor;
  c.typeLibMinor = kTypeLibMinor;
  return c;
}

platform::ClassRegistration PropPageClass(const std::string& modulePath) {
  platform::ClassRegistration c;
  c.clsid = CLSID_TelvistaPropPage;
  c.typeName = kPropPageTypeName;
  c.modulePath = modulePath;
  return c;
}

}  // namespace

win::HRESULT RegisterServer(const std::string& modulePath) {
  {
    platform::Registry reg;
    if (!reg.Loaded() || !platform::RegisterTypeLib(reg, TelvistaTypeLibrary(), modulePath) ||
        !reg.Save())
      return win::SELFREG_E_TYPELIB;
  }
  // This is a fresh registry session. A failure from here returns SELFREG_E_CLASS, while the type
  // library saved above stays registered.
  platform::Registry reg;
  if (!reg.Loaded() || !platform::RegisterClass(reg, ControlClass(modulePath)) ||
      !platform::RegisterClass(reg, PropPageClass(modulePath)) || !reg.Save())
    return win::SELFREG_E_CLASS;
  return win::S_OK;
}

win::HRESULT UnregisterServer() {
  {
    platform::Registry reg;
    // The version comes from the same constants used at registration, with locale 0.
    if (!reg.Loaded() ||
        !platform::UnRegisterTypeLib(reg, LIBID_TELVISTALib, kTypeLibMajor, kTypeLibMinor, 0) ||
        !reg.Save())
      return win::SELFREG_E_TYPELIB;
  }
  platform::Registry reg;
  // The control by class id and ProgID, the page by class id alone.
  if (!reg.Loaded() || !platform::UnregisterClass(reg, CLSID_TelvistaCtrl, kControlProgId) ||
      !platform::UnregisterClass(reg, CLSID_TelvistaPropPage) || !reg.Save())
    return win::SELFREG_E_CLASS;
  return win::S_OK;
}

}  // namespace telvista

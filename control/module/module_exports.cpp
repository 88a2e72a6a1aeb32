// The four exports of Telvista.ocx; everything else in the module is hidden.
#include "control/module/class_factories.h"
#include "control/module/module_app.h"
#include "control/module/registration.h"
#include "platform/class_registration.h"

#define TELVISTA_EXPORT extern "C" __attribute__((visibility("default")))

TELVISTA_EXPORT win::HRESULT DllGetClassObject(const platform::Guid* clsid,
                                               const platform::Guid* iid, void** out) {
  // The output is cleared before the argument check, so a caller that passed a valid out sees null
  // on every failure.
  if (out != nullptr) *out = nullptr;
  if (clsid == nullptr || iid == nullptr || out == nullptr) return win::E_POINTER;
  // The module start runs on the first call to any of these exports. After a failed start, this
  // export and both registration exports fail from then on.
  if (!telvista::CTelvistaApp::Instance().EnsureStarted()) return win::E_UNEXPECTED;
  return telvista::GetClassObject(*clsid, *iid, out);
}

TELVISTA_EXPORT win::HRESULT DllCanUnloadNow() {
  // This export never runs the module start; it only asks the counter.
  return telvista::CTelvistaApp::Instance().Counter().CanUnload() ? win::S_OK : win::S_FALSE;
}

TELVISTA_EXPORT win::HRESULT DllRegisterServer() {
  if (!telvista::CTelvistaApp::Instance().EnsureStarted()) return win::E_UNEXPECTED;
  return telvista::RegisterServer(
      platform::ModulePathOf(reinterpret_cast<void*>(&DllRegisterServer)));
}

TELVISTA_EXPORT win::HRESULT DllUnregisterServer() {
  if (!telvista::CTelvistaApp::Instance().EnsureStarted()) return win::E_UNEXPECTED;
  return telvista::UnregisterServer();
}

namespace {
// Module end, when the module is unloaded.
struct ModuleEnd {
  ~ModuleEnd() { telvista::CTelvistaApp::Instance().ExitInstance(); }
} g_moduleEnd;
}  // namespace

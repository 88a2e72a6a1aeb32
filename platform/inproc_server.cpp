/*
 * Wraps one loaded component module. Load keeps the module only when both DllGetClassObject and
 * DllCanUnloadNow are exported, so a non-null module_ always has both entry points. GetClassObject
 * and CreateInstance go through the module's class object. Unload, which the destructor also runs,
 * frees the module only when DllCanUnloadNow returns S_OK.
 */
#include "platform/inproc_server.h"

#include "platform/class_registration.h"

namespace platform {

InprocServer::InprocServer(std::string_view modulePath) {
  Load(modulePath);
}

InprocServer::InprocServer(const Registry& reg, const Guid& clsid) {
  auto path = ClassModulePath(reg, clsid);
  if (!path) {
    error_ = "class " + GuidToString(clsid) + " is not registered";
    return;
  }
  Load(*path);
}

InprocServer::~InprocServer() {
  Unload();
}

void InprocServer::Load(std::string_view modulePath) {
  path_ = std::string(modulePath);
  module_ = win::LoadLibraryA(modulePath);
  if (module_ == nullptr) {
    error_ = "cannot load " + path_ + ": " + win::LastLoadError();
    return;
  }
  getClassObject_ =
      reinterpret_cast<DllGetClassObjectFn>(win::GetProcAddress(module_, "DllGetClassObject"));
  canUnloadNow_ =
      reinterpret_cast<DllCanUnloadNowFn>(win::GetProcAddress(module_, "DllCanUnloadNow"));
  // A module missing either export is freed again at once, and Error() tells why.
  if (getClassObject_ == nullptr || canUnloadNow_ == nullptr) {
    error_ = path_ + " is not a component module";
    getClassObject_ = nullptr;
    win::FreeLibrary(module_);
    module_ = nullptr;
  }
}

win::HRESULT InprocServer::GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
  if (out == nullptr) return win::E_POINTER;
  *out = nullptr;
  // Loaded() tests getClassObject_, which is null for a failed or unloaded module; *out was
  // already cleared above.
  if (!Loaded()) return win::REGDB_E_CLASSNOTREG;
  return getClassObject_(&clsid, &iid, out);
}

win::HRESULT InprocServer::CreateInstance(const Guid& clsid, const Guid& iid, void** out) {
  void* f = nullptr;
  win::HRESULT hr = GetClassObject(clsid, IID_ClassFactory, &f);
  if (hr != win::S_OK) return hr;
  auto* factory = static_cast<ClassFactory*>(f);
  hr = factory->CreateInstance(iid, out);
  // The factory reference from GetClassObject is released whether or not its CreateInstance
  // succeeded.
  factory->Release();
  return hr;
}

bool InprocServer::CanUnloadNow() const {
  return module_ == nullptr || canUnloadNow_() == win::S_OK;
}

bool InprocServer::Unload() {
  if (module_ == nullptr) return true;
  if (!CanUnloadNow()) return false;
  win::FreeLibrary(module_);
  module_ = nullptr;
  getClassObject_ = nullptr;
  canUnloadNow_ = nullptr;
  return true;
}

}  // namespace platform

// A component module loaded by a container: found by class id in the registry, loaded with
// LoadLibraryA, asked for class factories through its DllGetClassObject, and unloaded only
// when its DllCanUnloadNow agrees.
#pragma once

#include <string>
#include <string_view>

#include "platform/component.h"
#include "platform/library.h"
#include "platform/registry.h"

namespace platform {

class InprocServer {
 public:
  // Loads the module at a Windows path of the prefix or a host path.
  explicit InprocServer(std::string_view modulePath);
  // Loads the module registered for the class; Error() tells why when that fails.
  InprocServer(const Registry& reg, const Guid& clsid);
  // Unloads the module when it can be unloaded; otherwise it stays loaded for the process.
  ~InprocServer();
  InprocServer(const InprocServer&) = delete;
  InprocServer& operator=(const InprocServer&) = delete;

  bool Loaded() const { return getClassObject_ != nullptr; }
  const std::string& Error() const { return error_; }
  const std::string& Path() const { return path_; }

  win::HRESULT GetClassObject(const Guid& clsid, const Guid& iid, void** out);
  // The class factory's CreateInstance, the factory released again.
  win::HRESULT CreateInstance(const Guid& clsid, const Guid& iid, void** out);
  // DllCanUnloadNow; true when the module is not loaded.
  bool CanUnloadNow() const;
  // Unloads when the module allows it; true when it is unloaded.
  bool Unload();

 private:
  void Load(std::string_view modulePath);

  std::string path_;
  std::string error_;
  win::HMODULE module_ = nullptr;
  DllGetClassObjectFn getClassObject_ = nullptr;
  DllCanUnloadNowFn canUnloadNow_ = nullptr;
};

}  // namespace platform

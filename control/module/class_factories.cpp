/*
 * Hands out the control's and the property page's class factories. Each factory is a
 * function-local static wrapping one creation function. Its reference counting only locks and
 * unlocks the module's counter and never counts or deletes the factory itself, so every reference
 * a container holds keeps the module loaded.
 */
#include "control/module/class_factories.h"

#include "control/module/control_object.h"
#include "control/module/module_app.h"
#include "control/module/property_page.h"
#include "control/module/telvista_ids.h"

namespace telvista {
namespace {

// A factory lives as long as the module; each reference a container holds keeps the module
// loaded, as do server locks.
class Factory : public platform::ClassFactory {
 public:
  using Create = platform::Unknown* (*)();
  explicit Factory(Create create) : create_(create) {}

  win::HRESULT QueryInterface(const platform::Guid& iid, void** out) override {
    if (out == nullptr) return win::E_POINTER;
    if (iid == platform::IID_Unknown || iid == platform::IID_ClassFactory) {
      *out = static_cast<platform::ClassFactory*>(this);
      AddRef();
      return win::S_OK;
    }
    *out = nullptr;
    return win::E_NOINTERFACE;
  }
  uint32_t AddRef() override {
    CTelvistaApp::Instance().Counter().Lock();
    // The returned counts are fixed values; the factory's lifetime is that of the static.
    return 2;
  }
  uint32_t Release() override {
    CTelvistaApp::Instance().Counter().Unlock();
    return 1;
  }
  win::HRESULT CreateInstance(const platform::Guid& iid, void** out) override {
    if (out == nullptr) return win::E_POINTER;
    *out = nullptr;
    // A null result from the creation function is reported as E_FAIL.
    platform::Unknown* object = create_();
    if (object == nullptr) return win::E_FAIL;
    win::HRESULT hr = object->QueryInterface(iid, out);
    // The creation reference is dropped after the query, so the caller is left holding only what
    // QueryInterface gave it.
    object->Release();
    return hr;
  }
  win::HRESULT LockServer(bool lock) override {
    if (lock)
      CTelvistaApp::Instance().Counter().Lock();
    else
      CTelvistaApp::Instance().Counter().Unlock();
    return win::S_OK;
  }

 private:
  Create create_;
};

}  // namespace

win::HRESULT GetClassObject(const platform::Guid& clsid, const platform::Guid& iid, void** out) {
  // Built on the first call and kept until the module unloads.
  static Factory control(&CreateControlObject);
  static Factory page(&CreatePropertyPageObject);
  if (out == nullptr) return win::E_POINTER;
  *out = nullptr;
  // QueryInterface calls AddRef, so each factory handed out locks the module once.
  if (clsid == CLSID_TelvistaCtrl) return control.QueryInterface(iid, out);
  if (clsid == CLSID_TelvistaPropPage) return page.QueryInterface(iid, out);
  return win::CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace telvista

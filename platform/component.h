// The component layer: what a control module and its container share in place of the
// platform's component model. Objects are reference counted and reached through interfaces
// named by GUIDs; a module hands out class factories from its exported DllGetClassObject,
// answers DllCanUnloadNow from its count of live objects and locks, and registers its
// classes and type library in the prefix's registry (platform/registry.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/library.h"

namespace win {

using HRESULT = int32_t;
using DISPID = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT SELFREG_E_TYPELIB = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);

constexpr DISPID DISPID_ABOUTBOX = -552;
// The standard verb that shows an object's property pages.
constexpr int OLEIVERB_PROPERTIES = -7;

}  // namespace win

namespace platform {

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  friend bool operator==(const Guid&, const Guid&) = default;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex.
std::string GuidToString(const Guid& g);
// Accepts that form with or without braces, any case.
std::optional<Guid> GuidFromString(std::string_view s);

// Interface ids of the layer.
extern const Guid IID_Unknown;
extern const Guid IID_ClassFactory;
extern const Guid IID_Dispatch;
extern const Guid IID_EmbeddedControl;
extern const Guid IID_PropertyPage;

class Unknown {
 public:
  virtual win::HRESULT QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~Unknown() = default;
};

class ClassFactory : public Unknown {
 public:
  // A new object of the factory's class, asked for by interface.
  virtual win::HRESULT CreateInstance(const Guid& iid, void** out) = 0;
  // Keeps the module loaded while locked.
  virtual win::HRESULT LockServer(bool lock) = 0;
};

// Automation by DISPID; methods without parameters or result are all this layer needs.
class Dispatch : public Unknown {
 public:
  virtual win::HRESULT Invoke(win::DISPID id) = 0;
};

// A control that a container embeds. Windows are passed as the toolkit's widget pointers
// (a QWidget*), opaque here.
class EmbeddedControl : public Dispatch {
 public:
  // Creates the control's window as a child of `parent` at its creation size.
  virtual win::HRESULT CreateControlWindow(void* parent, int width, int height, void** window) = 0;
  // Runs a verb (OLEIVERB_PROPERTIES shows the property pages).
  virtual win::HRESULT DoVerb(int verb) = 0;
  // Destroys the control's window; the object stays until its last Release.
  virtual win::HRESULT Close() = 0;
};

// One page of a property frame.
class PropertyPage : public Unknown {
 public:
  // The page's title (GBK) and its window, created inside `parent`.
  virtual std::string Title() = 0;
  virtual win::HRESULT CreatePageWindow(void* parent, void** window) = 0;
};

// Counts the live objects, outstanding factory references and server locks of one module;
// DllCanUnloadNow answers S_OK only at zero.
class ModuleCounter {
 public:
  void Lock() { count_.fetch_add(1); }
  void Unlock() { count_.fetch_sub(1); }
  bool CanUnload() const { return count_.load() == 0; }
  int Count() const { return count_.load(); }

 private:
  std::atomic<int> count_{0};
};

// Reference counting for an object of a module: the object holds a module lock for its
// whole life and deletes itself at the last Release.
template <class Interface>
class RefCounted : public Interface {
 public:
  explicit RefCounted(ModuleCounter& module) : module_(module) { module_.Lock(); }
  uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
  uint32_t Release() override {
    uint32_t left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ~RefCounted() override { module_.Unlock(); }

 private:
  ModuleCounter& module_;
  std::atomic<uint32_t> refs_{1};
};

// The four exports of a component module.
using DllGetClassObjectFn = win::HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllCanUnloadNowFn = win::HRESULT (*)();
using DllRegisterServerFn = win::HRESULT (*)();
using DllUnregisterServerFn = win::HRESULT (*)();

}  // namespace platform

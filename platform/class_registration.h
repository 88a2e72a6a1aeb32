// Registration of classes and type libraries in the registry (platform/registry.h), and the
// lookups a container makes. Every function changes only the given snapshot; the caller
// saves it. A false result means a key could not be written or removed.
//
// Keys written for a class (all under HKEY_CLASSES_ROOT):
//   CLSID\{clsid}                 @ = type name
//     InprocServer32              @ = module path, ThreadingModel = "Apartment"
//     ProgID                      @ = ProgID                    (controls)
//     Control                                                   (controls)
//     ToolboxBitmap32             @ = "<module path>, <bitmap>" (controls)
//     MiscStatus                  @ = "0"; MiscStatus\1 @ = status, decimal (controls)
//     TypeLib                     @ = {libid}                   (controls)
//     Version                     @ = "1.0"                     (controls)
//   <ProgID>                      @ = type name; CLSID @ = {clsid}
// Keys written for a type library:
//   TypeLib\{libid}\<major>.<minor>      @ = help string
//     0\linux @ = module path; FLAGS @ = "0"; HELPDIR @ = module folder
//   Interface\{iid}               @ = interface name; TypeLib @ = {libid}, Version = "1.0"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/component.h"
#include "platform/registry.h"

namespace platform {

inline constexpr const char* kClassesRoot = "HKEY_CLASSES_ROOT";

struct ClassRegistration {
  Guid clsid;
  std::string typeName;
  std::string modulePath;  // Windows path in the prefix, or a host path
  std::string threadingModel = "Apartment";
  // For controls only (isControl):
  bool isControl = false;
  std::string progId;
  int toolboxBitmap = 1;
  uint32_t miscStatus = 0;
  Guid typeLib;
  int typeLibMajor = 1;
  int typeLibMinor = 0;
};

bool RegisterClass(Registry& reg, const ClassRegistration& c);
// Removes the class id's key and, when given, the ProgID's key. A key that is missing counts
// as removed; a protected one fails.
bool UnregisterClass(Registry& reg, const Guid& clsid, std::string_view progId = {});

struct TypeLibMethod {
  std::string name;
  win::DISPID dispid;
};

struct TypeLibInterface {
  Guid iid;
  std::string name;
  std::string helpString;
  std::vector<TypeLibMethod> methods;
};

struct TypeLibCoclass {
  Guid clsid;
  std::string name;
  std::string helpString;
};

// What a module carries as its type library resource.
struct TypeLibrary {
  Guid libid;
  uint16_t major = 1;
  uint16_t minor = 0;
  std::string name;
  std::string helpFile;
  std::string helpString;
  std::vector<TypeLibInterface> interfaces;
  std::vector<TypeLibCoclass> coclasses;
};

bool RegisterTypeLib(Registry& reg, const TypeLibrary& lib, std::string_view modulePath);
// Fails when that version of the library is not registered, or a key is protected.
bool UnRegisterTypeLib(Registry& reg, const Guid& libid, uint16_t major, uint16_t minor,
                       uint32_t lcid);

std::string ClassKey(const Guid& clsid);  // "HKEY_CLASSES_ROOT\CLSID\{...}"

// The class id registered for a ProgID.
std::optional<Guid> ClassFromProgId(const Registry& reg, std::string_view progId);
// The module path registered for a class id.
std::optional<std::string> ClassModulePath(const Registry& reg, const Guid& clsid);

// The path under which a loaded module registers itself: its Windows path when it lies in
// one of the prefix's drives, else its host path. `addressInModule` is any function or
// object of the module.
std::string ModulePathOf(const void* addressInModule);

}  // namespace platform

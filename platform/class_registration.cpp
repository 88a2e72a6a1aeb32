/*
 * Writes and removes the registry keys for classes and type libraries in a Registry snapshot, and
 * reads back the class id of a ProgID or the module path of a class id. Every key path joins its
 * parts with backslashes under kClassesRoot, with GUIDs in their braced string form, so lookups
 * and removals find exactly the keys that registration wrote. The registering functions chain
 * their writes with &&, so the first failed write skips the rest and the result is false.
 * ModulePathOf turns an address in a loaded module into the path that registration stores.
 */
#include "platform/class_registration.h"

#include <dlfcn.h>

#include <filesystem>

#include "platform/gbk.h"
#include "platform/paths.h"

namespace platform {
namespace {

std::string Join(std::string_view a, std::string_view b) {
  std::string s(a);
  s += '\\';
  s += b;
  return s;
}

std::string Version(int major, int minor) {
  return std::to_string(major) + "." + std::to_string(minor);
}

// The folder part of a Windows or host path.
std::string FolderOf(std::string_view path) {
  // The cut is at the last backslash or slash, whichever comes later; with neither, the folder is
  // empty. For example, "C:\a\m.so" gives "C:\a".
  size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut));
}

// Deletes a key when present; a missing key is not a failure.
bool DeleteIfPresent(Registry& reg, std::string_view key) {
  // An absent key counts as success; otherwise the result is whether its whole tree could be
  // removed.
  return !reg.KeyExists(key) || reg.DeleteTree(key);
}

}  // namespace

std::string ClassKey(const Guid& clsid) {
  return Join(Join(kClassesRoot, "CLSID"), GuidToString(clsid));
}

bool RegisterClass(Registry& reg, const ClassRegistration& c) {
  const std::string key = ClassKey(c.clsid);
  const std::string server = Join(key, "InprocServer32");
  bool ok = reg.SetValue(key, "", c.typeName) && reg.SetValue(server, "", c.modulePath) &&
            reg.SetValue(server, "ThreadingModel", c.threadingModel);
  // A failed base write returns false at once. A class that is not a control stops here with true,
  // so no ProgID keys are written for it.
  if (!ok || !c.isControl) return ok;
  const std::string progKey = Join(kClassesRoot, c.progId);
  return reg.SetValue(Join(key, "ProgID"), "", c.progId) && reg.CreateKey(Join(key, "Control")) &&
         reg.SetValue(Join(key, "ToolboxBitmap32"), "",
                      c.modulePath + ", " + std::to_string(c.toolboxBitmap)) &&
         reg.SetValue(Join(key, "MiscStatus"), "", "0") &&
         reg.SetValue(Join(key, "MiscStatus\\1"), "", std::to_string(c.miscStatus)) &&
         reg.SetValue(Join(key, "TypeLib"), "", GuidToString(c.typeLib)) &&
         reg.SetValue(Join(key, "Version"), "", Version(c.typeLibMajor, c.typeLibMinor)) &&
         reg.SetValue(progKey, "", c.typeName) &&
         reg.SetValue(Join(progKey, "CLSID"), "", GuidToString(c.clsid));
}

bool UnregisterClass(Registry& reg, const Guid& clsid, std::string_view progId) {
  bool ok = DeleteIfPresent(reg, ClassKey(clsid));
  // The ProgID key is removed even when removing the class key failed, and ok stays false if
  // either removal failed.
  if (!progId.empty()) ok = DeleteIfPresent(reg, Join(kClassesRoot, progId)) && ok;
  return ok;
}

bool RegisterTypeLib(Registry& reg, const TypeLibrary& lib, std::string_view modulePath) {
  const std::string libKey = Join(Join(kClassesRoot, "TypeLib"), GuidToString(lib.libid));
  const std::string verKey = Join(libKey, Version(lib.major, lib.minor));
  bool ok = reg.SetValue(verKey, "", lib.helpString) &&
            reg.SetValue(Join(verKey, "0\\linux"), "", modulePath) &&
            reg.SetValue(Join(verKey, "FLAGS"), "", "0") &&
            reg.SetValue(Join(verKey, "HELPDIR"), "", FolderOf(modulePath));
  for (const auto& i : lib.interfaces) {
    const std::string ik = Join(Join(kClassesRoot, "Interface"), GuidToString(i.iid));
    // Once ok is false, && skips the writes of every later interface, but the loop still runs to
    // its end.
    ok = ok && reg.SetValue(ik, "", i.name) &&
         reg.SetValue(Join(ik, "TypeLib"), "", GuidToString(lib.libid)) &&
         reg.SetValue(Join(ik, "TypeLib"), "Version", Version(lib.major, lib.minor));
  }
  return ok;
}

bool UnRegisterTypeLib(Registry& reg, const Guid& libid, uint16_t major, uint16_t minor, uint32_t) {
  const std::string lib = GuidToString(libid);
  const std::string libKey = Join(Join(kClassesRoot, "TypeLib"), lib);
  const std::string verKey = Join(libKey, Version(major, minor));
  // A missing version key fails before anything is removed.
  if (!reg.KeyExists(verKey) || !reg.DeleteTree(verKey)) return false;
  // The library key itself is removed only when no other version remains below it.
  if (reg.SubKeys(libKey).empty() && !reg.DeleteTree(libKey)) return false;
  // The interfaces described by this library.
  const std::string ifRoot = Join(kClassesRoot, "Interface");
  // Every interface key whose TypeLib default value parses to this libid is removed, whatever
  // version wrote it. Keys with a missing or unparsable TypeLib value stay.
  for (const auto& iid : reg.SubKeys(ifRoot)) {
    const std::string ik = Join(ifRoot, iid);
    auto owner = reg.GetValue(Join(ik, "TypeLib"));
    if (owner && GuidFromString(*owner) == libid && !reg.DeleteTree(ik)) return false;
  }
  return true;
}

std::optional<Guid> ClassFromProgId(const Registry& reg, std::string_view progId) {
  auto v = reg.GetValue(Join(Join(kClassesRoot, progId), "CLSID"));
  // An unparsable CLSID value gives nullopt, the same as a missing one.
  return v ? GuidFromString(*v) : std::nullopt;
}

std::optional<std::string> ClassModulePath(const Registry& reg, const Guid& clsid) {
  return reg.GetValue(Join(ClassKey(clsid), "InprocServer32"));
}

std::string ModulePathOf(const void* addressInModule) {
  Dl_info info{};
  // dladdr reports the file the address was loaded from; if it fails, the result is an empty path.
  if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr) return {};
  std::filesystem::path host = std::filesystem::absolute(info.dli_fname).lexically_normal();
  // The normalized absolute path is tried first, then the canonical one with symbolic links
  // resolved, so a module reached through a link into a prefix drive still gets its Windows path.
  if (auto win = WinPath(host)) return *win;
  std::error_code ec;
  std::filesystem::path real = std::filesystem::canonical(host, ec);
  if (!ec) {
    if (auto win = WinPath(real)) return *win;
    host = real;
  }
  // When neither path lies in a drive, the host path is returned converted to GBK. This is the
  // resolved path when canonical succeeded.
  return Utf8ToGbk(host.string());
}

}  // namespace platform

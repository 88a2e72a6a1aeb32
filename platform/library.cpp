/*
 * Maps LoadLibraryA, GetProcAddress and FreeLibrary onto dlopen, dlsym and dlclose after
 * translating the Windows path to a host path. Failures leave their reason in one process-wide
 * string that LastLoadError returns.
 */
#include "platform/library.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/paths.h"

namespace win {
namespace {
// One error is shared by all threads: the latest failure on any thread replaces it, and a
// successful load leaves it unchanged.
std::mutex g_errorMutex;
std::string g_lastError;

void SetError(std::string e) {
  std::lock_guard lock(g_errorMutex);
  g_lastError = std::move(e);
}
}  // namespace

HMODULE LoadLibraryA(std::string_view path) {
  auto host = platform::HostPath(path);
  if (!host) {
    SetError("drive not mapped");
    return nullptr;
  }
  // RTLD_LOCAL: each module keeps its own symbols; unloading really unloads it.
  void* h = dlopen(host->c_str(), RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    const char* e = dlerror();
    SetError(e ? e : "dlopen failed");
  }
  return h;
}

void* GetProcAddress(HMODULE module, const char* name) {
  return module ? dlsym(module, name) : nullptr;
}

bool FreeLibrary(HMODULE module) {
  return module && dlclose(module) == 0;
}

std::string LastLoadError() {
  std::lock_guard lock(g_errorMutex);
  return g_lastError;
}

}  // namespace win

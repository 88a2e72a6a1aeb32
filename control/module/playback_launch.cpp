/*
 * Loads the playback library from DataFolder, runs its modal entry point with the recording drive,
 * and unloads the library again.
 */
#include "control/module/playback_launch.h"

#include <string>

#include "platform/library.h"
#include "platform/prompt.h"

namespace telvista {

void LaunchPlayback(const GlobalConfig& config, void* owner) {
  const std::string path = std::string(config.DataFolder) + "\\Pelvora.dll";
  win::HMODULE module = win::LoadLibraryA(path);
  if (module == nullptr) {
    win::MessageBoxA(owner, "动态加载录像回放程序失败！", "", win::MB_OK);
    return;
  }
  using PlayerDoModalFn = int (*)(int);
  auto entry = reinterpret_cast<PlayerDoModalFn>(win::GetProcAddress(module, "PlayerDoModal"));
  // A missing entry point and an exception thrown by it give the same message; in both cases the
  // library is freed.
  bool failed = entry == nullptr;
  if (entry != nullptr) {
    try {
      entry(config.MemCurrentDisk);
    } catch (...) {
      failed = true;
    }
  }
  if (failed) win::MessageBoxA(owner, "录像播放时出现异常    ", "", win::MB_OK);
  win::FreeLibrary(module);
}

}  // namespace telvista

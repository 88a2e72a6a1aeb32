// pelvora [drive index]: the playback program on its own, without the live view. Loads
// Pelvora.dll from the prefix's data folder (or, when the prefix has none, the module of this
// build) and runs its dialog, with snapshots on drive 'C' + drive index (default: the system
// drive). It runs in the data folder, so that the module's event log (SysLogs, relative to
// the current folder) is the one the live view keeps there.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "control/settings/settings_records.h"
#include "control/settings/settings_store.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/toolkit_translations.h"
#include "tools/program_options/program_options.h"

namespace {

using PlayerDoModalFn = int (*)(int);

constexpr const char* kProgram = "pelvora";
constexpr const char* kUsage =
    "usage: pelvora [DRIVE-INDEX]   (0 = C:, 1 = D:, ... 23 = Z:; snapshots go there)\n"
    "       pelvora --help | --version\n"
    "Recording playback on its own, in the prefix's data folder (its event log is the\n"
    "data folder's SysLogs).\n";

int SystemDriveIndex() {
  char dir[win::MAX_PATH] = {};
  win::GetSystemDirectoryA(dir, sizeof dir);
  const char letter = dir[0] >= 'a' ? static_cast<char>(dir[0] - 'a' + 'A') : dir[0];
  return letter >= 'C' && letter <= 'Z' ? letter - 'C' : 0;
}

bool ParseDriveIndex(const char* text, int* out) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v >= telvista::kDriveCount) return false;
  *out = static_cast<int>(v);
  return true;
}

win::HMODULE LoadModule() {
  const std::string installed = telvista::DefaultDataFolder() + "\\Pelvora.dll";
  if (win::GetFileAttributesA(installed) != win::INVALID_FILE_ATTRIBUTES) {
    if (win::HMODULE m = win::LoadLibraryA(installed)) return m;
    std::fprintf(stderr, "pelvora: cannot load %s: %s\n", installed.c_str(),
                 win::LastLoadError().c_str());
  } else {
    std::fprintf(stderr,
                 "pelvora: the prefix has no %s (not installed); using the module of this build, "
                 "%s\n",
                 installed.c_str(), PELVORA_BUILD_MODULE);
  }
  win::HMODULE m = win::LoadLibraryA(PELVORA_BUILD_MODULE);
  if (m == nullptr)
    std::fprintf(stderr, "pelvora: cannot load %s: %s\n", PELVORA_BUILD_MODULE,
                 win::LastLoadError().c_str());
  return m;
}

// Into the data folder when the prefix has one; else the event log stays where we are.
void EnterDataFolder() {
  const auto folder = platform::HostPath(telvista::DefaultDataFolder());
  if (!folder || ::chdir(folder->c_str()) != 0)
    std::fprintf(stderr, "pelvora: no data folder in the prefix; the event log goes to ./SysLogs\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  int driveIndex = SystemDriveIndex();
  if (argc > 2 || (argc == 2 && !ParseDriveIndex(argv[1], &driveIndex)))
    return tools::UsageError(kProgram, kUsage);
  EnterDataFolder();
  // The module runs its dialog in this application, on this thread.
  QApplication app(argc, argv);
  platform::InstallToolkitTranslations();
  platform::QtPromptService prompts;
  platform::ScopedPromptService scope(&prompts);

  win::HMODULE module = LoadModule();
  if (module == nullptr) return 1;
  auto doModal = reinterpret_cast<PlayerDoModalFn>(win::GetProcAddress(module, "PlayerDoModal"));
  if (doModal == nullptr) {
    std::fprintf(stderr, "pelvora: the module has no PlayerDoModal\n");
    win::FreeLibrary(module);
    return 1;
  }
  const int result = doModal(driveIndex);
  win::FreeLibrary(module);
  if (result == -1) std::fprintf(stderr, "pelvora: the playback dialog could not be created\n");
  return result == -1 ? 1 : 0;
}

// telvista-install: makes a prefix ready for the live-view control.
//   telvista-install [--prefix DIR] [--demo-ini] [--uninstall]
// 1. the prefix (created when it has no system drive yet), 2. DataFolder
// C:\Windows\System32\Brennix\Telvista, 3. Telvista.ocx into C:\Windows\System32 and
// Pelvora.dll into DataFolder, 4. the control registered by the module's DllRegisterServer.
// With --demo-ini, a Telvista.ini whose 16 windows point at 127.0.0.1 ports 9100 to 9115
// (dvr-sim's default ports; run dvr-sim with --password 579, the windows' default
// password) is written as well. The modules come from the installed tree next to this
// program (cmake --install), else from the build. The media library is found by the
// modules' run path in the build, and in an installed tree because this program and the
// others that load the modules carry it already.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "control/settings/settings_store.h"
#include "platform/component.h"
#include "platform/files.h"
#include "platform/inproc_server.h"
#include "platform/prefix.h"
#include "tools/program_options/program_options.h"

namespace {

namespace fs = std::filesystem;

// The module file `name`: next to the installed programs when this is an installed
// telvista-install, else the one of the build.
fs::path ModuleFile(const char* name, const char* buildFile) {
#ifdef TELVISTA_MODULES_FROM_BIN
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const fs::path installed = self.parent_path() / TELVISTA_MODULES_FROM_BIN / name;
    if (fs::is_regular_file(installed, ec)) return installed.lexically_normal();
  }
#else
  (void)name;
#endif
  return buildFile;
}

constexpr const char* kModuleWinPath = "C:\\Windows\\System32\\Telvista.ocx";

constexpr const char* kProgram = "telvista-install";
constexpr const char* kUsage =
    "usage: telvista-install [--prefix DIR] [--demo-ini] [--uninstall]\n"
    "       telvista-install --help | --version\n"
    "Makes the prefix ready for the live view: data folder, modules, registration.\n"
    "  --prefix DIR   the prefix (default $TELVISTA_PREFIX, else ~/.local/share/telvista)\n"
    "  --demo-ini     also write settings whose 16 windows point at dvr-sim on 127.0.0.1\n"
    "  --uninstall    unregister the control and remove the modules\n";

int Usage() {
  return tools::UsageError(kProgram, kUsage);
}

bool CreateFolder(const std::string& winPath) {
  return win::CreateDirectoryA(winPath) ||
         win::GetFileAttributesA(winPath) == win::FILE_ATTRIBUTE_DIRECTORY;
}

bool Copy(const fs::path& from, const std::string& to) {
  std::string source = from.string();
  if (win::CopyFileExA(source, to, false) != win::CopyResult::Ok) {
    std::fprintf(stderr, "telvista-install: cannot copy %s to %s\n", source.c_str(), to.c_str());
    return false;
  }
  std::printf("installed %s\n", to.c_str());
  return true;
}

// Calls DllRegisterServer or DllUnregisterServer of the installed module.
int CallRegistration(const char* entry) {
  win::HMODULE module = win::LoadLibraryA(kModuleWinPath);
  if (module == nullptr) {
    std::fprintf(stderr, "telvista-install: cannot load %s: %s\n", kModuleWinPath,
                 win::LastLoadError().c_str());
    return 1;
  }
  auto fn = reinterpret_cast<platform::DllRegisterServerFn>(win::GetProcAddress(module, entry));
  win::HRESULT hr = fn != nullptr ? fn() : win::E_FAIL;
  win::FreeLibrary(module);
  std::printf("%s: 0x%08X\n", entry, static_cast<unsigned>(hr));
  return hr == win::S_OK ? 0 : 1;
}

void WriteDemoSettings() {
  telvista::GlobalConfig config{};
  telvista::ApplyDefaults(config);
  config.TotalChannel = telvista::kWindowCount;
  config.WindowNumber = telvista::kWindowCount;
  for (int k = 0; k < telvista::kWindowCount; ++k) {
    std::snprintf(config.Channels[k].ServerIP, sizeof config.Channels[k].ServerIP, "127.0.0.1");
    config.Channels[k].ServerPort = 9100 + k;
  }
  telvista::SaveSettings(config);
  std::printf("wrote %s\n", telvista::SettingsFilePath(config).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  bool demoIni = false, uninstall = false;
  std::string prefixFolder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--prefix") == 0 && i + 1 < argc)
      prefixFolder = argv[++i];
    else if (std::strcmp(argv[i], "--demo-ini") == 0)
      demoIni = true;
    else if (std::strcmp(argv[i], "--uninstall") == 0)
      uninstall = true;
    else
      return Usage();
  }
  if (!prefixFolder.empty()) platform::Prefix::UsePrefix(prefixFolder);
  platform::Prefix prefix = platform::Prefix::Current();
  if (!fs::is_directory(prefix.Root() / "drive_c"))
    prefix = platform::Prefix::CreateFresh(prefix.Root());
  std::printf("prefix %s\n", prefix.Root().c_str());
  if (uninstall) return CallRegistration("DllUnregisterServer");

  const std::string dataFolder = telvista::DefaultDataFolder();
  if (!CreateFolder("C:\\Windows\\System32\\Brennix") || !CreateFolder(dataFolder)) {
    std::fprintf(stderr, "telvista-install: cannot create %s\n", dataFolder.c_str());
    return 1;
  }
  if (!Copy(ModuleFile("Telvista.ocx", TELVISTA_MODULE_FILE), kModuleWinPath)) return 1;
#ifdef PELVORA_MODULE_FILE
  if (!Copy(ModuleFile("Pelvora.dll", PELVORA_MODULE_FILE), dataFolder + "\\Pelvora.dll")) return 1;
#endif
  if (demoIni) WriteDemoSettings();
  return CallRegistration("DllRegisterServer");
}

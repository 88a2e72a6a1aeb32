// telvista-prefix: shows and changes the prefix (the folder that stands for the original
// machine) and its drive mapping.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/prefix.h"
#include "tools/program_options/program_options.h"

namespace {

constexpr const char* kProgram = "telvista-prefix";
constexpr const char* kUsage =
    "usage: telvista-prefix list\n"
    "       telvista-prefix init [folder]\n"
    "       telvista-prefix map <letter> <host folder> [fixed|removable|remote|cdrom|ramdisk]\n"
    "       telvista-prefix unmap <letter>\n"
    "       telvista-prefix path <windows path>\n"
    "       telvista-prefix --help | --version\n"
    "The prefix is $TELVISTA_PREFIX, else $XDG_DATA_HOME/telvista, else "
    "~/.local/share/telvista.\n";

// UsageError without a problem line: usage on standard error and status kExitUsage.
int Usage() {
  return tools::UsageError(kProgram, kUsage);
}

// Prints the root, then one line per drive: its letter, its type name padded to 9, and its host
// folder.
void List(const platform::Prefix& p) {
  std::printf("prefix %s\n", p.Root().c_str());
  for (const auto& d : p.Drives())
    std::printf("%c: %-9s %s\n", d.letter, platform::Prefix::DriveTypeName(d.type),
                d.hostFolder.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version are answered before the command is looked at.
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  if (cmd == "list") {
    List(platform::Prefix::Current());
    return 0;
  }
  if (cmd == "init") {
    // Without a folder, init makes a fresh prefix at the current prefix's root; either way it
    // prints the result.
    auto root = argc > 2 ? std::filesystem::path(argv[2]) : platform::Prefix::Current().Root();
    List(platform::Prefix::CreateFresh(root));
    return 0;
  }
  if (cmd == "map" && (argc == 4 || argc == 5)) {
    // The type word is optional and defaults to fixed; an unknown type word is a usage error.
    auto type = platform::Prefix::ParseDriveType(argc == 5 ? argv[4] : "fixed");
    // The letter argument may be one or two characters, so "E" and "E:" both pass; only the first
    // character is used.
    if (!type || std::strlen(argv[2]) > 2) return Usage();
    platform::Prefix p = platform::Prefix::Current();
    if (!p.MapDrive(argv[2][0], argv[3], *type)) {
      std::fprintf(stderr, "telvista-prefix: cannot map %s (letters D to Z)\n", argv[2]);
      return 1;
    }
    List(p);
    return 0;
  }
  if (cmd == "unmap" && argc == 3) {
    platform::Prefix p = platform::Prefix::Current();
    // C is refused before UnmapDrive is asked. Only the first character of the argument is looked
    // at, so "c:" counts as C.
    if (argv[2][0] == 'C' || argv[2][0] == 'c' || !p.UnmapDrive(argv[2][0])) {
      std::fprintf(stderr, "telvista-prefix: %s is not a mapped drive other than C:\n", argv[2]);
      return 1;
    }
    List(p);
    return 0;
  }
  if (cmd == "path" && argc == 3) {
    // The argument goes through Utf8ToGbk before HostPath; a path whose drive HostPath cannot
    // resolve gives no value.
    auto host = platform::HostPath(platform::Utf8ToGbk(argv[2]));
    if (!host) {
      std::fprintf(stderr, "telvista-prefix: drive not mapped\n");
      return 1;
    }
    std::printf("%s\n", host->c_str());
    return 0;
  }
  // An unknown command, or a known one with the wrong number of arguments, gets usage and status
  // 2.
  return Usage();
}

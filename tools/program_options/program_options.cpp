/*
 * Gives the command-line tools one shared way to answer help, version and usage errors.
 * AnswerHelpOrVersion scans every argument once, and help wins over version wherever each appears.
 */
#include "tools/program_options/program_options.h"

#include <cstdio>
#include <cstring>

namespace tools {

const char* Version() {
  return TELVISTA_VERSION;
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* program,
                                       const char* usage) {
  bool version = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(usage, stdout);
      return 0;
    }
    // --version is only noted, so "--version --help" still prints the usage.
    version = version || std::strcmp(argv[i], "--version") == 0;
  }
  if (!version) return std::nullopt;
  std::printf("%s %s\n", program, Version());
  return 0;
}

int UsageError(const char* program, const char* usage, const char* problem) {
  if (problem != nullptr) std::fprintf(stderr, "%s: %s\n", program, problem);
  std::fputs(usage, stderr);
  // kExitUsage is 2.
  return kExitUsage;
}

}  // namespace tools

// What every program answers before it does anything else, with or without a display:
//   --help (or -h)  its usage on standard output, exit status 0;
//   --version       "<program> <version>" on standard output, exit status 0.
// An unknown option is each program's own to find: its usage on standard error, status 2.
#pragma once

#include <optional>

namespace tools {

inline constexpr int kExitUsage = 2;

// The version of the programs: the project's.
const char* Version();

// The exit status when --help, -h or --version is among the arguments (answered here),
// nullopt otherwise. Call first thing in main, before a QApplication exists.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, const char* program,
                                       const char* usage);

// The usage on standard error after "<program>: <problem>" (when there is one); returns
// kExitUsage for main to return.
int UsageError(const char* program, const char* usage, const char* problem = nullptr);

}  // namespace tools

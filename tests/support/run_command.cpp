/*
 * Runs a command through the shell and gathers its standard output in 4096-byte reads.
 */
#include "tests/support/run_command.h"

#include <cstdio>

namespace testing_support {

std::string RunCommand(const std::string& command) {
  std::string out;
  // When popen fails the result is an empty string.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace testing_support

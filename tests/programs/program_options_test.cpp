// Every program answers --help and --version without a display, and refuses an unknown
// option with its usage and status 2.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct Outcome {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;  // standard output and standard error together
};

// Runs `program args` with no display of any kind.
Outcome RunWithoutDisplay(const std::string& program, const std::string& args) {
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + program +
                              "' " + args + " 2>&1 </dev/null";
  Outcome r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  const int raw = ::pclose(pipe);
  if (raw != -1 && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  return r;
}

struct Program {
  const char* name;
  const char* file;
};

const Program kPrograms[] = {
    {"telvista-host", TELVISTA_HOST},     {"pelvora", PELVORA},
    {"telvista-install", TELVISTA_INSTALL}, {"telvista-prefix", TELVISTA_PREFIX_TOOL},
    {"telvista-tour", TELVISTA_TOUR},     {"dvr-sim", DVR_SIM},
    {"tkl-mkmedia", TKL_MKMEDIA},         {"tkl-export", TKL_EXPORT},
};

TEST(ProgramOptions, HelpVersionAndUnknownOptionsWithoutADisplay) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome help = RunWithoutDisplay(p.file, "--help");
    EXPECT_EQ(help.status, 0) << help.out;
    EXPECT_EQ(help.out.rfind(std::string("usage: ") + p.name, 0), 0u) << help.out;

    const Outcome version = RunWithoutDisplay(p.file, "--version");
    EXPECT_EQ(version.status, 0) << version.out;
    EXPECT_EQ(version.out, std::string(p.name) + " " + TELVISTA_VERSION + "\n");

    const Outcome unknown = RunWithoutDisplay(p.file, "--no-such-option");
    EXPECT_EQ(unknown.status, 2) << unknown.out;
    EXPECT_NE(unknown.out.find(std::string("usage: ") + p.name), std::string::npos) << unknown.out;
  }
}

}  // namespace

// telvista-host: shows the live-view control in a window, as a web page would.
//   telvista-host [--size WIDTHxHEIGHT] [--progid PROGID]
// The prefix is $TELVISTA_PREFIX (see telvista-prefix); the control must be registered
// there (telvista-install).
#include <QApplication>
#include <QPointer>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/toolkit_translations.h"
#include "tools/program_options/program_options.h"
#include "tools/telvista_host/host_window.h"
#include "tools/telvista_host/stop_signals.h"

namespace {

constexpr const char* kProgram = "telvista-host";
constexpr const char* kUsage =
    "usage: telvista-host [--size WIDTHxHEIGHT] [--progid PROGID]\n"
    "       telvista-host --help | --version\n"
    "Shows the live-view control of the prefix ($TELVISTA_PREFIX, else\n"
    "~/.local/share/telvista) in a window; telvista-install registers it there.\n"
    "  --size WxH      size of the control (1024x700)\n"
    "  --progid P      the control's ProgID (TELVISTA.TelvistaCtrl.1)\n"
    "SIGTERM, SIGINT or SIGHUP close it as its menu's exit does; a second one ends it at once.\n";

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tools::AnswerHelpOrVersion(argc, argv, kProgram, kUsage)) return *status;
  int width = 1024, height = 700;
  std::string progId = "TELVISTA.TelvistaCtrl.1";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return tools::UsageError(kProgram, kUsage, "--size is WIDTHxHEIGHT");
    } else if (std::strcmp(argv[i], "--progid") == 0 && i + 1 < argc) {
      progId = argv[++i];
    } else {
      const std::string problem = std::string("unknown option ") + argv[i];
      return tools::UsageError(kProgram, kUsage, problem.c_str());
    }
  }
  // Options are read before the application exists: it needs a display.
  QApplication app(argc, argv);
  platform::InstallQtPromptServiceIfNone();
  platform::InstallToolkitTranslations();
  // Taken over before the control starts; acted on once the event loop runs, when the
  // window exists.
  QPointer<QWidget> shown;
  telvista_host::StopSignals stopSignals([&shown](int signal) {
    std::fprintf(stderr, "telvista-host: signal %d, closing\n", signal);
    if (shown) telvista_host::CloseAfterModals(shown);
  });
  telvista_host::HostWindow window(progId, width, height);
  if (!window.Error().empty()) {
    std::fprintf(stderr, "telvista-host: %s\n", window.Error().c_str());
    return 1;
  }
  shown = &window;
  window.show();
  return app.exec();
}

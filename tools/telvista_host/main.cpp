// telvista-host: shows the live-view control in a window, as a web page would.
//   telvista-host [--size WIDTHxHEIGHT] [--progid PROGID]
// The prefix is $TELVISTA_PREFIX (see telvista-prefix); the control must be registered
// there (telvista-install).
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/toolkit_translations.h"
#include "tools/telvista_host/host_window.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: telvista-host [--size WIDTHxHEIGHT] [--progid PROGID]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int width = 1024, height = 700;
  std::string progId = "TELVISTA.TelvistaCtrl.1";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
        return Usage();
    } else if (std::strcmp(argv[i], "--progid") == 0 && i + 1 < argc) {
      progId = argv[++i];
    } else {
      return Usage();
    }
  }
  platform::InstallQtPromptServiceIfNone();
  platform::InstallToolkitTranslations();
  telvista_host::HostWindow window(progId, width, height);
  if (!window.Error().empty()) {
    std::fprintf(stderr, "telvista-host: %s\n", window.Error().c_str());
    return 1;
  }
  window.show();
  return app.exec();
}

#include "control/module/module_app.h"

#include <sys/socket.h>
#include <unistd.h>

#include "platform/prompt.h"
#include "platform/qt/toolkit_translations.h"

namespace telvista {

CTelvistaApp& CTelvistaApp::Instance() {
  static CTelvistaApp app;
  return app;
}

bool StartSockets() {
  // The host's sockets need no start-up call; what can fail is the creation of a socket
  // (no descriptors left, no IPv4), which every link needs.
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  ::close(s);
  return true;
}

bool CTelvistaApp::InitInstance() {
  // Every dialog of the module (settings, playback launch, its own message boxes) reads
  // Chinese, whatever container hosts it.
  platform::InstallToolkitTranslations();
  if (!StartSockets()) {
    win::MessageBoxA(nullptr, "初始化网络失败！", "", win::MB_OK);
    return false;
  }
  return true;
}

bool CTelvistaApp::EnsureStarted() {
  if (state_ == State::NotStarted) state_ = InitInstance() ? State::Started : State::Failed;
  return state_ == State::Started;
}

void CTelvistaApp::ExitInstance() {
  // The sockets layer holds nothing to clean up on this host.
  if (state_ == State::Started) state_ = State::NotStarted;
}

}  // namespace telvista

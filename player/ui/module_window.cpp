#include "player/ui/module_window.h"

namespace pelvora {
namespace {
// Only the dialog's thread reads and writes it.
platform::Window* g_dialogWindow = nullptr;
}  // namespace

platform::Window* DialogWindow() {
  return g_dialogWindow;
}

void SetDialogWindow(platform::Window* window) {
  g_dialogWindow = window;
}

}  // namespace pelvora

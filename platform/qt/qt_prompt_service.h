// The prompt service with real Qt dialogs: QMessageBox and QFileDialog, modal on the calling
// (UI) thread.
#pragma once

#include "platform/prompt.h"

namespace platform {

class QtPromptService : public PromptService {
 public:
  int MessageBox(void* owner, std::string_view text, std::string_view caption,
                 unsigned type) override;
  std::optional<std::string> FileDialog(void* owner, const FileDialogRequest& request) override;
};

// Installs a QtPromptService for the process unless a service is installed already (tests
// install a scripted one first).
void InstallQtPromptServiceIfNone();

}  // namespace platform

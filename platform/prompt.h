// The prompt service: every message box and open/save file dialog of the system goes through
// it. The Qt layer shows real dialogs (platform/qt/qt_prompt_service.h); tests install
// ScriptedPromptService, so that nothing modal ever blocks a test.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// Texts are GBK bytes, as the system keeps them; paths are Windows-style GBK paths.
struct FileDialogRequest {
  bool save = false;
  std::string title;
  // Pairs of description and pattern list, e.g. {"录像文件(*.mp4)", "*.mp4"}.
  std::vector<std::pair<std::string, std::string>> filters;
  std::string initialFolder;  // Windows path, may be empty
  std::string fileName;       // proposed name, may be empty
  std::string defaultExtension;
};

class PromptService {
 public:
  virtual ~PromptService() = default;
  // Returns IDOK, IDCANCEL, IDYES or IDNO as the original message box does. `owner` is the
  // owning widget (a QWidget*) or null.
  virtual int MessageBox(void* owner, std::string_view text, std::string_view caption,
                         unsigned type) = 0;
  // The chosen Windows path, or nullopt when the user cancelled.
  virtual std::optional<std::string> FileDialog(void* owner, const FileDialogRequest& request) = 0;
};

// The service of this process. Without an installed one, message boxes answer IDCANCEL (or
// IDNO for a Yes/No box) and file dialogs are cancelled, and both are written to stderr.
PromptService& Prompts();
// Installs a service (not owned); null restores the default.
void SetPromptService(PromptService* service);
bool HasPromptService();

// Records every prompt and answers from a script. Thread-safe.
class ScriptedPromptService : public PromptService {
 public:
  struct Record {
    bool fileDialog = false;
    std::string text;     // message text, or the dialog's title
    std::string caption;  // message caption
    unsigned type = 0;
    FileDialogRequest request;
  };

  int MessageBox(void* owner, std::string_view text, std::string_view caption,
                 unsigned type) override;
  std::optional<std::string> FileDialog(void* owner, const FileDialogRequest& request) override;

  // Answers used in order; when none is queued a message box answers IDOK for MB_OK,
  // IDNO for Yes/No boxes and IDCANCEL otherwise, and a file dialog is cancelled.
  void QueueAnswer(int answer);
  void QueueFile(std::optional<std::string> path);

  std::vector<Record> Records() const;
  size_t Count() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Record> records_;
  std::deque<int> answers_;
  std::deque<std::optional<std::string>> files_;
};

}  // namespace platform

namespace win {

// A message box through the process's prompt service, as MessageBoxA. Modules built with
// hidden visibility call this rather than the service's virtual functions, whose type
// information they would otherwise hold a copy of their own.
int MessageBoxA(void* owner, std::string_view text, std::string_view caption, unsigned type);

}  // namespace win

namespace platform {

// Installs a scripted service for the lifetime of the object.
class ScopedPromptService {
 public:
  explicit ScopedPromptService(PromptService* s) { SetPromptService(s); }
  ~ScopedPromptService() { SetPromptService(nullptr); }
  ScopedPromptService(const ScopedPromptService&) = delete;
  ScopedPromptService& operator=(const ScopedPromptService&) = delete;
};

}  // namespace platform

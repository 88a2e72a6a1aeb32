/*
 * Routes every message box and file dialog through one process-wide PromptService pointer, falling
 * back to a built-in service that logs the prompt to stderr as UTF-8 and answers without showing
 * anything. The pointer is only swapped atomically and is never owned, so an installed service
 * must outlive its installation. ScriptedPromptService keeps a record of each prompt and replays
 * queued answers under one mutex, so media or UI threads may prompt while a test queues answers
 * and reads records. win::MessageBoxA is the plain function entry that forwards to whichever
 * service is current.
 */
#include "platform/prompt.h"

#include <atomic>
#include <cstdio>

#include "platform/gbk.h"

namespace platform {
namespace {

class DefaultPromptService : public PromptService {
 public:
  int MessageBox(void*, std::string_view text, std::string_view caption, unsigned type) override {
    std::fprintf(stderr, "[%s] %s\n", GbkToUtf8(caption).c_str(), GbkToUtf8(text).c_str());
    return DefaultAnswer(type);
  }
  std::optional<std::string> FileDialog(void*, const FileDialogRequest& r) override {
    std::fprintf(stderr, "[file dialog] %s\n", GbkToUtf8(r.title).c_str());
    return std::nullopt;
  }
  // Only the button bits count: MB_OK gives IDOK, Yes/No gives IDNO, and every other button set,
  // Yes/No/Cancel included, gives IDCANCEL.
  static int DefaultAnswer(unsigned type) {
    switch (type & win::MB_TYPEMASK) {
      case win::MB_OK:
        return win::IDOK;
      case win::MB_YESNO:
        return win::IDNO;
      default:
        return win::IDCANCEL;
    }
  }
};

DefaultPromptService g_default;
// Null means no service is installed; Prompts() then hands out g_default.
std::atomic<PromptService*> g_service{nullptr};

}  // namespace

PromptService& Prompts() {
  PromptService* s = g_service.load();
  return s ? *s : g_default;
}

void SetPromptService(PromptService* service) {
  g_service.store(service);
}

bool HasPromptService() {
  return g_service.load() != nullptr;
}

int ScriptedPromptService::MessageBox(void*, std::string_view text, std::string_view caption,
                                      unsigned type) {
  // The prompt is recorded before it is answered, so the record exists even when no answer is
  // queued.
  std::lock_guard lock(mutex_);
  Record r;
  r.text = std::string(text);
  r.caption = std::string(caption);
  r.type = type;
  records_.push_back(std::move(r));
  // Queued answers are used first in, first out, whatever the box type, and are returned
  // unchecked: a queued IDYES answers an MB_OK box too.
  if (!answers_.empty()) {
    int a = answers_.front();
    answers_.pop_front();
    return a;
  }
  return DefaultPromptService::DefaultAnswer(type);
}

std::optional<std::string> ScriptedPromptService::FileDialog(void*, const FileDialogRequest& req) {
  std::lock_guard lock(mutex_);
  Record r;
  r.fileDialog = true;
  r.text = req.title;
  r.request = req;
  records_.push_back(std::move(r));
  // A queued nullopt is used up like a path and cancels that one dialog; an empty queue cancels
  // every dialog.
  if (files_.empty()) return std::nullopt;
  auto f = files_.front();
  files_.pop_front();
  return f;
}

void ScriptedPromptService::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

void ScriptedPromptService::QueueFile(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  files_.push_back(std::move(path));
}

// Returns a copy taken under the lock, so the caller may read it while other threads keep
// prompting.
std::vector<ScriptedPromptService::Record> ScriptedPromptService::Records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

size_t ScriptedPromptService::Count() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

// Empties the recorded prompts and both answer queues, so answers queued for one test cannot leak
// into the next.
void ScriptedPromptService::Clear() {
  std::lock_guard lock(mutex_);
  records_.clear();
  answers_.clear();
  files_.clear();
}

}  // namespace platform

namespace win {

int MessageBoxA(void* owner, std::string_view text, std::string_view caption, unsigned type) {
  return platform::Prompts().MessageBox(owner, text, caption, type);
}

}  // namespace win

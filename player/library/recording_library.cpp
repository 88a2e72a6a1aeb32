/*
 * Sorts and deletes the rows of the recording list. DeleteSelected reduces the selection to
 * distinct valid row indices. A single row is deleted directly; several are deleted after a
 * confirmation, and then the list is rebuilt by Search. An exception from either path is reported
 * in a message box.
 */
#include "player/library/recording_library.h"

#include <algorithm>
#include <exception>

#include "common/event_log.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "player/library/recording_sort.h"

namespace pelvora {
namespace {

constexpr const char* kInfoCaption = "信息提示";

void Tell(void* owner, const char* text, unsigned icon) {
  platform::Prompts().MessageBox(owner, text, kInfoCaption, win::MB_OK | icon);
}

}  // namespace

void RecordingLibrary::SortBy(int column) {
  sortColumn_ = column;
  SortRecordings(rows_, column);
}

void RecordingLibrary::DeleteSelected(std::vector<int> selected, const SearchQuery& query,
                                      void* owner) {
  // For three rows, {3, 1, 3, -1} becomes {1}: sorted, duplicates removed, then out-of-range
  // indices dropped.
  std::sort(selected.begin(), selected.end());
  selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
  std::erase_if(selected,
                [this](int r) { return r < 0 || static_cast<size_t>(r) >= rows_.size(); });
  if (selected.empty()) {
    Tell(owner, "没有录像被选择，请首先选择一个录像文件!", win::MB_ICONWARNING);
    return;
  }
  if (selected.size() == 1) {
    try {
      DeleteOne(selected.front(), owner);
    } catch (const std::exception&) {
      Tell(owner, "删除记录时出现意外!", win::MB_ICONWARNING);
    }
    return;
  }
  const std::string question =
      Format("确实要删除选中的%d条记录吗？", static_cast<int>(selected.size()));
  if (platform::Prompts().MessageBox(owner, question, "确认提示",
                                     win::MB_YESNO | win::MB_ICONQUESTION) != win::IDYES)
    return;
  try {
    DeleteSeveral(selected, query, owner);
  } catch (const std::exception&) {
    Tell(owner, "删除记录时出错!", win::MB_ICONWARNING);
  }
}

void RecordingLibrary::DeleteOne(int row, void* owner) {
  // A copy, so the path stays usable for the log after the row is erased.
  const std::string path = rows_[static_cast<size_t>(row)].path;
  if (!win::DeleteFileA(path)) {
    Tell(owner, "删除文件时出错\n\n请检查文件是否存在或者是否正在被使用", win::MB_ICONERROR);
    return;
  }
  common::WriteEvent(kPelvoraLogFolder, "人工删除了录像文件：%s", path.c_str());
  // The row leaves the list only after the file was deleted.
  rows_.erase(rows_.begin() + row);
}

void RecordingLibrary::DeleteSeveral(const std::vector<int>& selected, const SearchQuery& query,
                                     void*) {
  // Files that cannot be deleted are passed over without a message; the Search that
  // rebuilds the list shows them again.
  for (int row : selected) {
    // rows_ is not changed inside the loop, so every index stays valid until Search.
    const std::string& path = rows_[static_cast<size_t>(row)].path;
    if (win::DeleteFileA(path))
      common::WriteEvent(kPelvoraLogFolder, "用户删除了录像文件：%s", path.c_str());
  }
  Search(query);
}

}  // namespace pelvora

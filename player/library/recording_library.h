// The recording library: the rows of the recording list and the operations on them
// (Search, Newest, sort and delete). The list view only shows these rows; which rows are
// selected is the view's, and Delete is given them. Runs on the dialog's thread.
#pragma once

#include <vector>

#include "player/library/recording_row.h"
#include "player/library/recording_search.h"

namespace pelvora {

class RecordingLibrary {
 public:
  const std::vector<RecordingRow>& Rows() const { return rows_; }
  int SortColumn() const { return sortColumn_; }

  void Search(const SearchQuery& query) { rows_ = SearchRecordings(query); }
  void Newest(int channel) { rows_ = NewestRecordings(channel); }
  // Remembers the column and sorts every row by it.
  void SortBy(int column);

  // Deletes the recordings of the selected rows (indexes in any order). Nothing selected:
  // a message. One row: deleted without a question, logged "人工删除了录像文件：%s" and
  // its row removed, or an error message and the row kept. Several: after a Yes to the
  // question with their count, each file that can be deleted is, logged "用户删除了录像文件：%s",
  // and the list is rebuilt by a Search with `query`. Messages are owned by `owner`.
  void DeleteSelected(std::vector<int> selected, const SearchQuery& query, void* owner);

  // Replaces the rows (tests and the view's own rebuilds).
  void SetRows(std::vector<RecordingRow> rows) { rows_ = std::move(rows); }

 private:
  void DeleteOne(int row, void* owner);
  void DeleteSeveral(const std::vector<int>& selected, const SearchQuery& query, void* owner);

  std::vector<RecordingRow> rows_;
  int sortColumn_ = 0;
};

// Pelvora's event log: "SysLogs" beside the process's current directory.
inline constexpr const char* kPelvoraLogFolder = "SysLogs";

}  // namespace pelvora

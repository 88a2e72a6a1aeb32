// The evidence record beside an export ("name.mp4.sha256.txt"): the SHA-256 of the MP4 and
// of every source recording in the format of `sha256sum -c`, with comment lines ('#') that
// name the channel, window, server, time range, sources and program version.
//
// The MP4 is named relative to the record (run `sha256sum -c` in the record's folder); the
// sources by their absolute host paths, so the same record also checks the recordings on
// the machine that made the export. Handed over without the recordings, the export alone is
// checked with `sha256sum -c --ignore-missing` or `tkl-export --verify`.
//
// The record is UTF-8 text with LF line ends, unlike the system's GBK files: the names in it
// must be the host's file names byte for byte for `sha256sum -c` to find the files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "player/export/sha256.h"

namespace tkl_export {

struct RecordEntry {
  std::string hexDigest;
  std::string name;  // as written: relative to the record, or absolute
};

// The text of a record: comment lines (without their "# "), then one line per entry.
std::string FormatRecord(const std::vector<std::string>& comments,
                         const std::vector<RecordEntry>& entries);

// The entries of a record's text; comment and blank lines are skipped. nullopt when a line
// is neither.
std::optional<std::vector<RecordEntry>> ParseRecord(const std::string& text);

enum class EntryState { kOk, kChanged, kMissing, kUnreadable };

struct EntryCheck {
  RecordEntry entry;
  std::filesystem::path resolved;
  EntryState state = EntryState::kOk;
  bool isExport = false;  // the first entry: the MP4 beside the record
};

struct RecordCheck {
  bool readable = false;  // the record itself could be read and parsed
  std::vector<EntryCheck> entries;
  // The export is present and unchanged, and no source that is present was changed.
  // Sources that are not on this machine are not checked (and do not fail the check).
  bool Passed() const;
};

RecordCheck VerifyRecord(const std::filesystem::path& record);

}  // namespace tkl_export

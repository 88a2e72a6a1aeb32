/*
 * Writes and reads evidence records in sha256sum's line format and checks them against the files.
 * FormatRecord emits '#' comment lines, then one line per entry of digest, two spaces and name,
 * escaping names that hold a backslash or a line break. ParseRecord reverses this, skipping
 * comments and blank lines and rejecting the whole text on any other malformed line. VerifyRecord
 * parses a record file, resolves and hashes each named file and grades it, and RecordCheck::Passed
 * turns the grades into one verdict.
 */
#include "player/export/evidence_record.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace tkl_export {
namespace {

// sha256sum's escaping: a name with a backslash or a line break is written with a leading
// backslash on the line and those characters escaped.
bool NeedsEscape(const std::string& name) {
  return name.find_first_of("\\\n") != std::string::npos;
}

std::string Escape(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// Only the two escapes Escape writes are accepted; a backslash at the end, or one before any other
// character, makes the whole record unparsable.
std::optional<std::string> Unescape(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i >= name.size()) return std::nullopt;
    if (name[i] == '\\')
      out += '\\';
    else if (name[i] == 'n')
      out += '\n';
    else
      return std::nullopt;
  }
  return out;
}

}  // namespace

std::string FormatRecord(const std::vector<std::string>& comments,
                         const std::vector<RecordEntry>& entries) {
  std::string text;
  for (const std::string& c : comments) text += "# " + c + "\n";
  for (const RecordEntry& e : entries) {
    // The marking backslash goes before the digest, at the very start of the line.
    if (NeedsEscape(e.name))
      text += "\\" + e.hexDigest + "  " + Escape(e.name) + "\n";
    else
      text += e.hexDigest + "  " + e.name + "\n";
  }
  return text;
}

std::optional<std::vector<RecordEntry>> ParseRecord(const std::string& text) {
  std::vector<RecordEntry> entries;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Lines ending in CR LF are read like LF lines.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    bool escaped = false;
    if (line[0] == '\\') {
      escaped = true;
      line.erase(0, 1);
    }
    // 64 hex digits, a space, then a space or '*' (binary mode), then the name.
    if (line.size() < 67 || line[64] != ' ' || (line[65] != ' ' && line[65] != '*'))
      return std::nullopt;
    RecordEntry e;
    e.hexDigest = line.substr(0, 64);
    for (char& c : e.hexDigest) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
      // Digests are lowercased so that the comparison in VerifyRecord does not depend on the case
      // they were written in.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    e.name = line.substr(66);
    if (escaped) {
      auto name = Unescape(e.name);
      if (!name) return std::nullopt;
      e.name = *name;
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool RecordCheck::Passed() const {
  // A record that was not read, has no entries, or whose first entry is not a relative export name
  // fails at once.
  if (!readable || entries.empty() || !entries.front().isExport) return false;
  for (const EntryCheck& c : entries) {
    // The export must be kOk; a source may be kOk or kMissing, but never kChanged or kUnreadable.
    if (c.isExport && c.state != EntryState::kOk) return false;
    if (c.state == EntryState::kChanged || c.state == EntryState::kUnreadable) return false;
  }
  return true;
}

RecordCheck VerifyRecord(const std::filesystem::path& record) {
  RecordCheck check;
  std::ifstream in(record, std::ios::binary);
  // A record that cannot be opened or parsed gives readable false and no entries.
  if (!in) return check;
  std::ostringstream text;
  text << in.rdbuf();
  auto entries = ParseRecord(text.str());
  if (!entries) return check;
  check.readable = true;
  const std::filesystem::path folder = record.parent_path();
  for (size_t i = 0; i < entries->size(); ++i) {
    EntryCheck c;
    c.entry = (*entries)[i];
    const std::filesystem::path name(c.entry.name);
    // Relative names resolve against the record's folder, as `sha256sum -c` run in that folder
    // does.
    c.resolved = name.is_absolute() ? name : folder / name;
    // Only a relative first entry counts as the export; with an absolute first name Passed always
    // fails.
    c.isExport = i == 0 && !name.is_absolute();
    std::error_code ec;
    // The error-code form of exists does not throw; a path it cannot check counts as missing.
    if (!std::filesystem::exists(c.resolved, ec)) {
      c.state = EntryState::kMissing;
    } else if (auto digest = HashFile(c.resolved)) {
      c.state = ToHex(*digest) == c.entry.hexDigest ? EntryState::kOk : EntryState::kChanged;
    } else {
      c.state = EntryState::kUnreadable;
    }
    check.entries.push_back(std::move(c));
  }
  return check;
}

}  // namespace tkl_export

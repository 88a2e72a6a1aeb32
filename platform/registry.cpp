/*
 * Holds the component registry in memory as keys indexed by lower-cased path with trailing
 * backslashes removed, each key keeping its first-seen spelling, a protected flag and its named
 * string values. The constructor loads the prefix's registry.reg, or an empty registry when the
 * file is missing, through Parse. Changes stay in memory until Save writes the whole map back
 * through a temporary file. A protected key refuses creation, deletion and value writes on itself
 * and every key below it.
 */
#include "platform/registry.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/prefix.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Only trailing backslashes are removed, e.g. "Software\\Foo\\\\" becomes "Software\\Foo"; leading
// ones and spaces stay.
std::string_view Trim(std::string_view key) {
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

// Undone by Unquote: backslash and quote get a backslash before them, and newline and carriage
// return become \n and \r, so every value fits on one line.
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// Reads a quoted string starting at s[pos] == '"'; pos ends after the closing quote.
std::optional<std::string> Unquote(std::string_view s, size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    // A backslash as the last character of the line is kept as is; the loop then ends without a
    // closing quote and the string is rejected.
    if (c == '\\' && pos + 1 < s.size()) {
      char n = s[++pos];
      out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += c;
    }
  }
  return std::nullopt;
}

}  // namespace

fs::path Registry::DefaultFile() {
  return Prefix::Current().Root() / "registry.reg";
}

Registry::Registry() : Registry(DefaultFile()) {}

Registry::Registry(fs::path file) : file_(std::move(file)) {
  std::error_code ec;
  // A missing file counts as a loaded, empty registry; a path that is not a regular file, or one
  // that cannot be read, returns early and leaves loaded_ unset here.
  if (!fs::exists(file_, ec)) {
    loaded_ = true;
    return;
  }
  if (!fs::is_regular_file(file_, ec)) return;
  std::ifstream in(file_, std::ios::binary);
  if (!in) return;
  std::string text((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return;
  loaded_ = Parse(text);
}

std::string Registry::Fold(std::string_view s) {
  std::string out(Trim(s));
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Returns false on the first bad line, keeping every key and value parsed before it. A repeated
// header merges into the same key, the last spelling winning; a repeated value name keeps the last
// value.
bool Registry::Parse(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  Key* current = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string path(Trim(std::string_view(line).substr(1, line.size() - 2)));
      Key& k = keys_[Fold(path)];
      k.name = path;
      current = &k;
      continue;
    }
    // A value or !protected line before any [key] header makes the whole text invalid.
    if (current == nullptr) return false;
    if (line == "!protected") {
      current->isProtected = true;
      continue;
    }
    size_t pos = 0;
    std::string name;
    // A leading '@' stands for the unnamed default value, stored under the empty name.
    if (line[0] == '@') {
      pos = 1;
    } else {
      auto n = Unquote(line, pos);
      if (!n) return false;
      name = *n;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    auto value = Unquote(line, pos);
    if (!value) return false;
    current->values[Fold(name)] = {name, *value};
  }
  return true;
}

bool Registry::Save() const {
  std::ostringstream out;
  out << "; Telvista registry\n";
  // Keys are written in the order of their folded paths, with their original spelling; the empty
  // value name is written back as '@'.
  for (const auto& [folded, key] : keys_) {
    out << '[' << key.name << "]\n";
    if (key.isProtected) out << "!protected\n";
    for (const auto& [fn, nv] : key.values) {
      if (nv.first.empty())
        out << '@';
      else
        out << '"' << Escape(nv.first) << '"';
      out << "=\"" << Escape(nv.second) << "\"\n";
    }
  }
  std::error_code ec;
  fs::create_directories(file_.parent_path(), ec);
  fs::path tmp = file_;
  // Writing to a temporary file named with the process id and renaming it over the target means a
  // reader finds either the old file or the complete new one.
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    if (!f) return false;
    f << out.str();
    f.flush();
    if (!f) {
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, file_, ec);
  if (ec) {
    fs::remove(tmp, ec);
    return false;
  }
  return true;
}

// Walks from the key up through each ancestor, e.g. "a\\b\\c", then "a\\b", then "a"; one
// protected key on that path blocks.
bool Registry::Blocked(std::string_view key) const {
  std::string f = Fold(key);
  while (true) {
    auto it = keys_.find(f);
    if (it != keys_.end() && it->second.isProtected) return true;
    size_t cut = f.rfind('\\');
    if (cut == std::string::npos) return false;
    f.resize(cut);
  }
}

bool Registry::CreateKey(std::string_view key) {
  key = Trim(key);
  if (key.empty() || Blocked(key)) return false;
  // Every ancestor exists as a key of its own, so that SubKeys can list it.
  size_t pos = 0;
  while (true) {
    size_t cut = key.find('\\', pos);
    std::string_view part = key.substr(0, cut);
    Key& k = keys_[Fold(part)];
    if (k.name.empty()) k.name = std::string(part);
    if (cut == std::string_view::npos) return true;
    pos = cut + 1;
  }
}

bool Registry::SetValue(std::string_view key, std::string_view name, std::string_view value) {
  if (!CreateKey(key)) return false;
  // CreateKey and Fold both trim trailing backslashes, so this reaches the key just created.
  keys_[Fold(key)].values[Fold(name)] = {std::string(name), std::string(value)};
  return true;
}

std::optional<std::string> Registry::GetValue(std::string_view key, std::string_view name) const {
  auto it = keys_.find(Fold(key));
  if (it == keys_.end()) return std::nullopt;
  auto v = it->second.values.find(Fold(name));
  if (v == it->second.values.end()) return std::nullopt;
  return v->second.second;
}

bool Registry::KeyExists(std::string_view key) const {
  return keys_.count(Fold(key)) != 0;
}

bool Registry::DeleteTree(std::string_view key) {
  std::string f = Fold(key);
  // The whole subtree is checked for protected keys before anything is erased, so a refused delete
  // changes nothing.
  if (!keys_.count(f) || Blocked(key)) return false;
  // The trailing backslash keeps a sibling such as "a\\bc" out of the subtree of "a\\b"; since
  // keys are ordered by folded path, the subtree follows lower_bound as one run.
  std::string prefix = f + '\\';
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);
       ++it)
    if (it->second.isProtected) return false;
  keys_.erase(f);
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);)
    it = keys_.erase(it);
  return true;
}

std::vector<std::string> Registry::SubKeys(std::string_view key) const {
  std::vector<std::string> out;
  std::string prefix = Fold(key) + '\\';
  for (auto it = keys_.lower_bound(prefix); it != keys_.end() && it->first.starts_with(prefix);
       ++it) {
    // Slices the stored spelling at the folded prefix's length; both have the same length because
    // folding lowers each byte in place.
    std::string_view rest = std::string_view(it->second.name).substr(prefix.size());
    // Only direct children are listed; deeper keys appear only through their own ancestors, which
    // CreateKey makes.
    if (rest.find('\\') == std::string_view::npos) out.emplace_back(rest);
  }
  return out;
}

void Registry::SetProtected(std::string_view key, bool on) {
  // Creates the key when missing, without its ancestors and without the Blocked check.
  Key& k = keys_[Fold(key)];
  if (k.name.empty()) k.name = std::string(Trim(key));
  k.isProtected = on;
}

}  // namespace platform

#include "platform/paths.h"

#include <cctype>

#include "platform/gbk.h"
#include "platform/prefix.h"

namespace platform {
namespace fs = std::filesystem;
namespace {

// Finds `name` in `dir`: the exact name if it exists, else the first entry equal to it
// without regard to case, else the name as given.
fs::path ResolveComponent(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  fs::path exact = dir / name;
  if (fs::symlink_status(exact, ec).type() != fs::file_type::not_found && !ec) return exact;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string entry = it->path().filename().string();
    if (NamesEqualNoCase(entry, name)) return it->path();
  }
  return exact;
}

}  // namespace

bool NamesEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80 && y < 0x80) {
      if (std::tolower(x) != std::tolower(y)) return false;
    } else if (x != y) {
      return false;
    }
  }
  return true;
}

std::optional<fs::path> HostPath(std::string_view winPath) {
  // Convert first: a GBK trail byte may equal '\\', UTF-8 never has one inside a character.
  std::string utf8 = GbkToUtf8(winPath);
  fs::path base;
  size_t pos = 0;
  if (utf8.size() >= 2 && std::isalpha(static_cast<unsigned char>(utf8[0])) && utf8[1] == ':') {
    auto drive = Prefix::Current().Drive(utf8[0]);
    if (!drive) return std::nullopt;
    base = drive->hostFolder;
    pos = 2;
  } else if (!utf8.empty() && utf8[0] == '/') {
    // A host path given directly (a file chosen outside every mapped drive).
    base = "/";
    pos = 1;
  } else {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec) return std::nullopt;
  }
  fs::path out = base;
  while (pos <= utf8.size()) {
    size_t next = utf8.find_first_of("\\/", pos);
    if (next == std::string::npos) next = utf8.size();
    std::string comp = utf8.substr(pos, next - pos);
    pos = next + 1;
    if (comp.empty() || comp == ".") continue;
    if (comp == "..") {
      if (out != base) out = out.parent_path();
      continue;
    }
    out = ResolveComponent(out, comp);
  }
  return out;
}

std::optional<std::string> WinPath(const fs::path& hostPath) {
  fs::path p = fs::absolute(hostPath).lexically_normal();
  const Prefix prefix = Prefix::Current();
  for (const auto& d : prefix.Drives()) {
    fs::path rel = p.lexically_relative(d.hostFolder);
    if (rel.empty() || *rel.begin() == "..") continue;
    std::string out = std::string(1, d.letter) + ":";
    if (rel == ".") return out + "\\";
    for (const auto& part : rel) out += "\\" + Utf8ToGbk(part.string());
    return out;
  }
  return std::nullopt;
}

}  // namespace platform

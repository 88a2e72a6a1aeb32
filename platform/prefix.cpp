/*
 * Holds the prefix's drive table: Load reads drives.conf from a root folder, Save writes it back,
 * and Current hands out a copy of one process-wide prefix, loaded lazily under a mutex. UsePrefix
 * and CreateFresh replace that shared copy. MapDrive and UnmapDrive edit one Prefix object, save
 * it, and publish it only when its root matches the current one. After Load, drive C is always
 * present and drives_ is sorted by letter.
 */
#include "platform/prefix.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

namespace platform {
namespace fs = std::filesystem;
namespace {

std::mutex g_prefixMutex;
std::optional<Prefix> g_current;

// The root is searched in this order: TELVISTA_PREFIX, then XDG_DATA_HOME/telvista, then
// HOME/.local/share/telvista, with /tmp used when HOME is unset or empty.
fs::path DefaultRoot() {
  if (const char* p = std::getenv("TELVISTA_PREFIX"); p && *p) return fs::path(p);
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "telvista";
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / ".local/share/telvista";
}

}  // namespace

std::optional<DriveType> Prefix::ParseDriveType(const std::string& name) {
  if (name == "fixed") return DriveType::Fixed;
  if (name == "removable") return DriveType::Removable;
  if (name == "remote") return DriveType::Remote;
  if (name == "cdrom") return DriveType::Cdrom;
  if (name == "ramdisk") return DriveType::Ramdisk;
  return std::nullopt;
}

const char* Prefix::DriveTypeName(DriveType type) {
  switch (type) {
    case DriveType::Fixed:
      return "fixed";
    case DriveType::Removable:
      return "removable";
    case DriveType::Remote:
      return "remote";
    case DriveType::Cdrom:
      return "cdrom";
    case DriveType::Ramdisk:
      return "ramdisk";
  }
  return "fixed";
}

Prefix Prefix::Load(const fs::path& root) {
  Prefix p;
  p.root_ = fs::absolute(root).lexically_normal();
  std::ifstream in(p.root_ / "drives.conf");
  if (in) {
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string letter, type;
      // Each line is letter, then type, then the rest of the line as the folder, so a folder may
      // contain spaces; a first token starting with '#' marks a comment.
      if (!(ls >> letter >> type) || letter.empty() || letter[0] == '#') continue;
      std::string folder;
      std::getline(ls >> std::ws, folder);
      // Only the first character of the letter token counts, upper-cased, so "d:" maps D.
      char l = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
      auto t = ParseDriveType(type);
      if (l < 'C' || l > 'Z' || !t || folder.empty()) continue;
      fs::path f(folder);
      // Relative folders are taken under the root: "D removable media" gives D at root/media.
      if (f.is_relative()) f = p.root_ / f;
      // A later line for the same letter replaces an earlier one.
      p.drives_.erase(std::remove_if(p.drives_.begin(), p.drives_.end(),
                                     [&](const DriveMapping& d) { return d.letter == l; }),
                      p.drives_.end());
      p.drives_.push_back({l, *t, f.lexically_normal()});
    }
  }
  // Without a C line, the system drive defaults to root/drive_c.
  if (!p.Drive(kSystemDriveLetter))
    p.drives_.push_back({kSystemDriveLetter, DriveType::Fixed, p.root_ / "drive_c"});
  std::sort(p.drives_.begin(), p.drives_.end(),
            [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
  return p;
}

bool Prefix::Save() const {
  std::error_code ec;
  fs::create_directories(root_, ec);
  std::ofstream out(root_ / "drives.conf", std::ios::trunc);
  if (!out) return false;
  out << "# drive letter, type (fixed, removable, remote, cdrom, ramdisk), host folder\n";
  for (const auto& d : drives_)
    out << d.letter << ' ' << DriveTypeName(d.type) << ' ' << d.hostFolder.string() << '\n';
  return static_cast<bool>(out);
}

Prefix Prefix::Current() {
  std::lock_guard lock(g_prefixMutex);
  // Loaded once; later edits to drives.conf on disk are not seen until UsePrefix replaces the
  // copy.
  if (!g_current) g_current = Load(DefaultRoot());
  return *g_current;
}

void Prefix::UsePrefix(const fs::path& folder) {
  Prefix p = Load(folder);
  // Exports the loaded root so that DefaultRoot and any child processes started afterwards resolve
  // the same prefix.
  setenv("TELVISTA_PREFIX", p.root_.c_str(), 1);
  std::lock_guard lock(g_prefixMutex);
  g_current = std::move(p);
}

Prefix Prefix::CreateFresh(const fs::path& folder) {
  std::error_code ec;
  fs::path root = fs::absolute(folder).lexically_normal();
  fs::create_directories(root / "drive_c" / "Windows" / "System32", ec);
  Prefix p;
  p.root_ = root;
  p.drives_.push_back({kSystemDriveLetter, DriveType::Fixed, root / "drive_c"});
  // Overwrites any existing drives.conf with drive C alone, then makes this root current and
  // returns that copy.
  p.Save();
  UsePrefix(root);
  return Current();
}

std::optional<DriveMapping> Prefix::Drive(char letter) const {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  for (const auto& d : drives_)
    if (d.letter == letter) return d;
  return std::nullopt;
}

bool Prefix::MapDrive(char letter, const fs::path& hostFolder, DriveType type) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter < 'C' || letter > 'Z') return false;
  std::error_code ec;
  fs::path folder = fs::absolute(hostFolder).lexically_normal();
  fs::create_directories(folder, ec);
  // When the letter was mapped, UnmapDrive already saves and publishes the prefix without it; the
  // save below then writes the new mapping.
  UnmapDrive(letter);
  drives_.push_back({letter, type, folder});
  std::sort(drives_.begin(), drives_.end(),
            [](const DriveMapping& a, const DriveMapping& b) { return a.letter < b.letter; });
  // On a failed save this object keeps the new mapping, while the process-wide copy stays as it
  // was.
  if (!Save()) return false;
  std::lock_guard lock(g_prefixMutex);
  if (g_current && g_current->root_ == root_) g_current = *this;
  return true;
}

bool Prefix::UnmapDrive(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  auto it = std::remove_if(drives_.begin(), drives_.end(),
                           [&](const DriveMapping& d) { return d.letter == letter; });
  bool found = it != drives_.end();
  drives_.erase(it, drives_.end());
  if (found) {
    // found reports only whether the letter was mapped, not whether the save succeeded.
    Save();
    std::lock_guard lock(g_prefixMutex);
    if (g_current && g_current->root_ == root_) g_current = *this;
  }
  return found;
}

}  // namespace platform

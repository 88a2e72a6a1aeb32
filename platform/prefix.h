// The prefix: one host folder that stands for the original machine. It maps drive letters
// C..Z to host folders with a drive type and holds the registry file of the component layer.
//
// Layout of a prefix folder:
//   drives.conf     one line per drive: "<letter> <type> <host folder>", e.g. "D fixed /mnt/rec";
//                   a relative folder is relative to the prefix. Missing file: C: = drive_c.
//   drive_c/        the system drive; its Windows\System32 is the system directory.
//   registry.reg    the component layer's registry (written by the control's registration).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class DriveType { Fixed, Removable, Remote, Cdrom, Ramdisk };

struct DriveMapping {
  char letter = 'C';  // upper case, 'C'..'Z'
  DriveType type = DriveType::Fixed;
  std::filesystem::path hostFolder;  // absolute
};

// The system drive of every prefix; the system directory is "C:\Windows\System32".
constexpr char kSystemDriveLetter = 'C';
inline constexpr const char* kSystemDirectory = "C:\\Windows\\System32";

class Prefix {
 public:
  // The prefix of this process: $TELVISTA_PREFIX, else $XDG_DATA_HOME/telvista, else
  // ~/.local/share/telvista. Read once and kept until UsePrefix() replaces it.
  static Prefix Current();

  // Makes `folder` the prefix of this process (and of child processes, through
  // TELVISTA_PREFIX). Reads its drives.conf.
  static void UsePrefix(const std::filesystem::path& folder);

  // Creates a fresh prefix in `folder` (which need not exist): drive_c with its system
  // directory and a drives.conf mapping C: to it; then makes it the process's prefix.
  static Prefix CreateFresh(const std::filesystem::path& folder);

  // Maps a drive letter to a host folder (created if missing) and rewrites drives.conf;
  // the process's prefix follows when this is it.
  bool MapDrive(char letter, const std::filesystem::path& hostFolder, DriveType type);
  bool UnmapDrive(char letter);

  const std::filesystem::path& Root() const { return root_; }
  const std::vector<DriveMapping>& Drives() const { return drives_; }  // sorted by letter
  std::optional<DriveMapping> Drive(char letter) const;

  static std::optional<DriveType> ParseDriveType(const std::string& name);
  static const char* DriveTypeName(DriveType type);

 private:
  static Prefix Load(const std::filesystem::path& root);
  bool Save() const;

  std::filesystem::path root_;
  std::vector<DriveMapping> drives_;
};

}  // namespace platform

// The registry of the component layer: keys and string values kept in one text file of the
// prefix (<prefix>/registry.reg). Key paths begin with their root ("HKEY_CLASSES_ROOT\CLSID");
// key and value names compare without regard to ASCII case, as on the original platform.
//
// File format, one key a section, keys sorted:
//   [HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32]
//   @="C:\\Windows\\System32\\Telvista.ocx"        the key's default value
//   "ThreadingModel"="Apartment"                    a named value
//   !protected                                      writes inside this key are refused
// Backslash, quote and line breaks inside a value are escaped with a backslash.
//
// A protected key stands for a key whose access list denies writing: creating, changing or
// deleting anything at or below it fails. Tests use it to make registration fail.
//
// One Registry object is a snapshot: Load reads the file, the setters change the snapshot,
// Save replaces the file as a whole (write to a temporary file, then rename).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Registry {
 public:
  // The registry file of the process's prefix.
  static std::filesystem::path DefaultFile();

  // A snapshot of `file` (the prefix's registry by default), read at once. A missing file is
  // an empty registry; an unreadable one leaves Loaded() false.
  Registry();
  explicit Registry(std::filesystem::path file);

  bool Loaded() const { return loaded_; }
  // Replaces the file with the snapshot; false when it cannot be written.
  bool Save() const;

  // Creates the key and its missing parents. False when a protected key is in the way.
  bool CreateKey(std::string_view key);
  // Sets a value (empty name = the default value), creating the key. False when protected.
  bool SetValue(std::string_view key, std::string_view name, std::string_view value);
  std::optional<std::string> GetValue(std::string_view key, std::string_view name = {}) const;
  bool KeyExists(std::string_view key) const;
  // Deletes the key with all its subkeys. False when it does not exist or is protected.
  bool DeleteTree(std::string_view key);
  // Names of the direct subkeys, in order.
  std::vector<std::string> SubKeys(std::string_view key) const;

  void SetProtected(std::string_view key, bool on);

 private:
  struct Key {
    std::string name;  // full path as first written
    std::map<std::string, std::pair<std::string, std::string>> values;  // folded -> (name, value)
    bool isProtected = false;
  };

  static std::string Fold(std::string_view s);
  // True when the key or one of its ancestors is protected.
  bool Blocked(std::string_view key) const;
  bool Parse(const std::string& text);

  std::filesystem::path file_;
  bool loaded_ = false;
  std::map<std::string, Key> keys_;  // folded path -> key
};

}  // namespace platform

// Translation of Windows-style paths (GBK bytes, "D:\NexrecFile\20061213\12090000.Mp4") to host
// paths (UTF-8) in the current prefix. Every existing component is looked up without regard
// to case, as on the original file system; components that do not exist yet keep the case
// given, so that a file or folder is created under the name the caller chose.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "X:\..." (or "X:/...") on a mapped drive gives the host path; a relative path resolves
// against the process's current directory; a path beginning with '/' is a host path (outside
// every drive, as a file dialog may return). An unmapped drive gives nullopt.
std::optional<std::filesystem::path> HostPath(std::string_view winPath);

// The Windows path of a host path inside one of the prefix's drives ("X:\..." in GBK), or
// nullopt when no drive contains it.
std::optional<std::string> WinPath(const std::filesystem::path& hostPath);

// Case-insensitive comparison of two names (ASCII letters fold, other characters compare
// exactly), as name matching on the original file system.
bool NamesEqualNoCase(std::string_view a, std::string_view b);

}  // namespace platform

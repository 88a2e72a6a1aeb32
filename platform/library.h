// Loading a module at run time by its Windows path, as LoadLibraryA/GetProcAddress/
// FreeLibrary do (dlopen underneath).
#pragma once

#include <string>
#include <string_view>

namespace win {

using HMODULE = void*;

// Null when the file is missing or cannot be loaded; LastLoadError() tells why.
HMODULE LoadLibraryA(std::string_view path);
void* GetProcAddress(HMODULE module, const char* name);
bool FreeLibrary(HMODULE module);
std::string LastLoadError();

}  // namespace win

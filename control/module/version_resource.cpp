// The module's version resource, kept in a section of its own so that tools can read it
// from the file (readelf -p .telvista_version Telvista.ocx).
#include "control/module/telvista_ids.h"

namespace telvista {

[[gnu::used, gnu::section(".telvista_version")]] const char kVersionResource[] =
    "FileVersion=1, 0, 0, 8\n"
    "ProductVersion=1, 0, 0, 8\n"
    "FileDescription=Telvista ActiveX Control Module\n"
    "ProductName=Telvista ActiveX Control Module\n"
    "InternalName=Telvista\n"
    "OriginalFilename=Telvista.OCX\n";

}  // namespace telvista

// The identity of the Telvista module towards containers: class ids, ProgIDs, type names,
// the type library and its interfaces, the version. Fixed once; never change them.
#pragma once

#include <cstdint>

#include "platform/component.h"

namespace telvista {

// {16E6BDC8-E961-438D-852E-601600050804}
inline constexpr platform::Guid CLSID_TelvistaCtrl{
    0x16E6BDC8, 0xE961, 0x438D, {0x85, 0x2E, 0x60, 0x16, 0x00, 0x05, 0x08, 0x04}};
// {4CEAB6A9-6FCC-4D4B-91A1-180541EED3AE}
inline constexpr platform::Guid CLSID_TelvistaPropPage{
    0x4CEAB6A9, 0x6FCC, 0x4D4B, {0x91, 0xA1, 0x18, 0x05, 0x41, 0xEE, 0xD3, 0xAE}};
// {81B921C0-4AFD-43A6-AC4E-1DBF77F24516}
inline constexpr platform::Guid LIBID_TELVISTALib{
    0x81B921C0, 0x4AFD, 0x43A6, {0xAC, 0x4E, 0x1D, 0xBF, 0x77, 0xF2, 0x45, 0x16}};
// {45DD413B-5FB9-48D2-9286-E433A28BB3AC}
inline constexpr platform::Guid DIID_DTelvista{
    0x45DD413B, 0x5FB9, 0x48D2, {0x92, 0x86, 0xE4, 0x33, 0xA2, 0x8B, 0xB3, 0xAC}};
// {73721393-12FC-4EA4-BDE1-A09A84531E3A}
inline constexpr platform::Guid DIID_DTelvistaEvents{
    0x73721393, 0x12FC, 0x4EA4, {0xBD, 0xE1, 0xA0, 0x9A, 0x84, 0x53, 0x1E, 0x3A}};

inline constexpr const char* kControlProgId = "TELVISTA.TelvistaCtrl.1";
inline constexpr const char* kPropPageProgId = "TELVISTA.TelvistaPropPage.1";
inline constexpr const char* kControlTypeName = "Telvista Control";         // string 1
inline constexpr const char* kPropPageTypeName = "Telvista Property Page";  // string 2
inline constexpr const char* kPropPageCaption = "General";                  // string 200

// Recompose on resize, cannot link inside, inside-out, activate when visible, set client
// site first.
inline constexpr uint32_t kMiscStatus = 0x20191;
inline constexpr int kToolboxBitmap = 1;
inline constexpr uint16_t kTypeLibMajor = 1;
inline constexpr uint16_t kTypeLibMinor = 0;

// Version resource.
inline constexpr const char* kFileVersion = "1, 0, 0, 8";
inline constexpr const char* kFileDescription = "Telvista ActiveX Control Module";
inline constexpr const char* kInternalName = "Telvista";
inline constexpr const char* kOriginalFilename = "Telvista.OCX";

// The program's name: the caption of the module's own message boxes when they name none.
inline constexpr const char* kAppName = "Telvista";

}  // namespace telvista

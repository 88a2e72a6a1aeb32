/*
 * Builds the description of the module's type library once, on the first call, and returns the
 * same object on every later call. It bundles the library id, version, help strings, the dispatch
 * and event interfaces and the single coclass.
 */
#include "control/module/type_library.h"

#include "control/module/telvista_ids.h"

namespace telvista {

const platform::TypeLibrary& TelvistaTypeLibrary() {
  // A function-local static filled by a lambda, so C++ runs the initialisation exactly once, even
  // when the first calls come from several threads.
  static const platform::TypeLibrary lib = [] {
    platform::TypeLibrary l;
    l.libid = LIBID_TELVISTALib;
    l.major = kTypeLibMajor;
    l.minor = kTypeLibMinor;
    l.name = "TELVISTALib";
    l.helpFile = "Telvista.hlp";
    l.helpString = "Telvista ActiveX Control module";
    // The dispatch interface exposes only AboutBox under its standard dispid; the event interface
    // lists no members.
    l.interfaces = {
        {DIID_DTelvista,
         "_DTelvista",
         "Dispatch interface for Telvista Control",
         {{"AboutBox", win::DISPID_ABOUTBOX}}},
        {DIID_DTelvistaEvents, "_DTelvistaEvents", "Event interface for Telvista Control", {}},
    };
    l.coclasses = {{CLSID_TelvistaCtrl, "Telvista", "Telvista Control"}};
    return l;
  }();
  return lib;
}

}  // namespace telvista

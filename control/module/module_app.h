// CTelvistaApp: the module object. Its start runs when a container first calls into the
// module (the platform runs it while loading the module); a failed start leaves the module
// unusable, so the container cannot create the control.
#pragma once

#include "platform/component.h"

namespace telvista {

class CTelvistaApp {
 public:
  static CTelvistaApp& Instance();

  // Runs the module start once; true while the module started successfully.
  bool EnsureStarted();
  // Module end: releases what the start acquired.
  void ExitInstance();

  // Objects, factory references and server locks of this module (DllCanUnloadNow).
  platform::ModuleCounter& Counter() { return counter_; }

 private:
  // Starts the sockets layer; on failure shows "初始化网络失败！" and fails.
  bool InitInstance();

  enum class State { NotStarted, Started, Failed };
  State state_ = State::NotStarted;
  platform::ModuleCounter counter_;
};

// Starts the sockets layer of the process: true when a datagram socket can be created.
bool StartSockets();

}  // namespace telvista

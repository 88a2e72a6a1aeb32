// camera-sim (tools/camera_sim, GStreamer's RTSP server) as a child process of a test, on
// 127.0.0.1 with a port the system chooses, stopped (and if need be killed) at the end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace camera_test {

class CameraSimProcess {
 public:
  CameraSimProcess() = default;
  ~CameraSimProcess() { Stop(); }
  CameraSimProcess(const CameraSimProcess&) = delete;
  CameraSimProcess& operator=(const CameraSimProcess&) = delete;

  // Starts the server with `args` (e.g. {"--user", "u", "--password", "p"}) on `port`
  // (0 = any) and waits until it serves. False, with its output in Output(), when it did not.
  bool Start(const std::vector<std::string>& args = {}, int port = 0);
  // Ends it (SIGTERM, then SIGKILL after 3 s). Like a camera that is switched off.
  void Stop();
  // Kills it at once, as a power cut does.
  void Kill();

  int Port() const { return port_; }
  int SilentPort() const { return silentPort_; }
  std::string Url(const std::string& path, const std::string& credentials = "") const;
  const std::string& Output() const { return output_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int silentPort_ = -1;
  std::string output_;
};

}  // namespace camera_test

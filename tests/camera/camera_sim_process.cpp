#include "tests/camera/camera_sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace camera_test {

bool CameraSimProcess::Start(const std::vector<std::string>& args, int port) {
  Stop();
  output_.clear();
  // The server's output goes to a file (a pipe nobody reads would block or break it).
  char logPath[] = "/tmp/camera-sim-XXXXXX";
  const int logFd = mkstemp(logPath);
  if (logFd < 0) return false;
  unlink(logPath);
  std::vector<std::string> argv = {"/usr/bin/python3", CAMERA_SIM_SCRIPT, "--port",
                                   std::to_string(port), "--seconds", "600"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, logFd, 1);
  posix_spawn_file_actions_adddup2(&actions, logFd, 2);
  const int rc = posix_spawn(&pid_, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    close(logFd);
    return false;
  }
  // Wait for the port line (and the silent port's, when asked for), at most 30 s.
  const bool wantSilent = std::find(args.begin(), args.end(), "--silent-port") != args.end();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ready = false;
  while (!ready && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buf[4096];
    const ssize_t n = pread(logFd, buf, sizeof buf - 1, 0);
    if (n <= 0) continue;
    output_.assign(buf, static_cast<size_t>(n));
    const size_t at = output_.find("camera-sim: port ");
    if (at == std::string::npos || output_.find('\n', at) == std::string::npos) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      continue;
    }
    port_ = std::atoi(output_.c_str() + at + 17);
    const size_t s = output_.find("camera-sim: silent port ");
    if (s != std::string::npos && output_.find('\n', s) != std::string::npos)
      silentPort_ = std::atoi(output_.c_str() + s + 24);
    ready = !wantSilent || silentPort_ > 0;
  }
  close(logFd);
  if (!ready) Kill();
  return ready;
}

void CameraSimProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
}

void CameraSimProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string CameraSimProcess::Url(const std::string& path, const std::string& credentials) const {
  return "rtsp://" + (credentials.empty() ? "" : credentials + "@") + "127.0.0.1:" +
         std::to_string(port_) + path;
}

}  // namespace camera_test

// storage-crash-child: the live view's recording side in a process of its own, for the crash
// test: 16 windows connect to dvr-sim's channels, record through their links, writers and
// the storage housekeeping (as the control runs them), and the process waits to be killed.
// The media library is the link tests' double: nothing is decoded.
//
//   storage-crash-child PREFIX PORT1 ... PORTn
//
// Prints "recording" once every window's file holds stream data. Ends by itself after 60 s.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/link/channel_link.h"
#include "control/settings/settings_store.h"
#include "control/storage/storage_housekeeper.h"
#include "platform/headless_window.h"
#include "platform/paths.h"
#include "platform/prefix.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc < 3 || argc - 2 > telvista::kWindowCount) {
    std::fprintf(stderr, "usage: storage-crash-child PREFIX PORT...\n");
    return 2;
  }
  platform::Prefix::UsePrefix(argv[1]);
  static telvista::GlobalConfig config{};
  telvista::LoadSettings(config);
  std::filesystem::create_directories(*platform::HostPath(config.DataFolder));
  telvista::SetLiveSettings(&config);
  auto storage =
      std::make_shared<telvista::StorageHousekeeper>(telvista::MakeStoragePlan(config, 1, 0));
  storage->Start();
  telvista::SetLiveStorage(storage);

  const int windows = argc - 2;
  std::vector<std::unique_ptr<platform::HeadlessWindow>> panes;
  std::vector<std::unique_ptr<telvista::ChannelLink>> links;
  for (int k = 0; k < windows; ++k) {
    telvista::ChannelConfig& c = config.Channels[k];
    std::strcpy(c.ServerIP, "127.0.0.1");
    c.ServerPort = std::atoi(argv[2 + k]);
    c.ServerPwd[0] = '\0';
    c.BuffSize = 1024;
    panes.push_back(std::make_unique<platform::HeadlessWindow>(176, 144, false));
    links.push_back(std::make_unique<telvista::ChannelLink>());
    links[k]->WindowIndex = k;
    links[k]->VideoWindow = panes[k].get();
    links[k]->Connect();
  }
  auto all = [&](auto condition) {
    for (auto& l : links)
      if (!condition(*l)) return false;
    return true;
  };
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!all([](auto& l) { return l.Streaming.load() == 1; })) {
    if (std::chrono::steady_clock::now() > until) return 1;
    std::this_thread::sleep_for(10ms);
  }
  for (auto& l : links) l->StartRecording();
  while (!all([](auto& l) { return l.Recorder().HasHeader(); })) {
    if (std::chrono::steady_clock::now() > until) return 1;
    std::this_thread::sleep_for(10ms);
  }
  std::printf("recording\n");
  std::fflush(stdout);
  while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  return 0;
}

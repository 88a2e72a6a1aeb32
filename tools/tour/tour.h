// The scripted tour of the live view and playback, on the display of the session: dvr-sim
// with 16 channels on 127.0.0.1, the container with the control at 1024 x 700, the 16-pane
// layout, connect all, live pictures, record all for a while, stop, "录像回放", Newest, the
// newest recording played, and a screenshot of the live wall and one of the playback dialog.
#pragma once

#include <filesystem>

namespace tour {

struct TourOptions {
  std::filesystem::path prefix;  // made ready by telvista-install
  std::filesystem::path shots;   // folder of the screenshots
  int basePort = 9100;           // dvr-sim's channel k serves on basePort + k
  int recordSeconds = 30;
  int playSeconds = 4;
};

// Runs the tour in the running QApplication; returns the process's exit code (0 = every
// step done).
int RunTour(const TourOptions& options);

}  // namespace tour

// What every playback test needs: one QApplication for the test binary (made before the
// first test, gone after the last), real recordings made at test time in the test's prefix,
// and waiting on a condition while events are processed.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace pelvora_test {

// Recording made for a test: small pictures so that several decode side by side cheaply.
struct RecordingSpec {
  double seconds = 4;
  bool audio = false;
  int width = 176;
  int height = 144;
  int channel = 1;  // shown in the picture
};

// Writes a recording (stream header + transport stream) at a Windows path of the test's
// prefix and returns the path; fails the test when it cannot be made.
std::string MakeRecording(const std::string& winPath, const RecordingSpec& params = {});

// Waits, processing events, until `done` holds or `timeout` passes; returns `done()`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace pelvora_test

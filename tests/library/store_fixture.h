// A temporary prefix with fixed drives C: and D: and a removable E:, helpers that lay out a
// recording store in it, and the current directory moved into the prefix so that the
// playback module's relative SysLogs folder lands there too.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/prompt.h"
#include "player/library/recording_row.h"
#include "tests/support/temp_prefix.h"

namespace library_test {

class StoreTest : public ::testing::Test {
 protected:
  StoreTest();
  ~StoreTest() override;

  // Creates the file of a Windows path (and its folders) holding `size` bytes: zeros, made
  // sparse, so that sizes of gigabytes cost nothing.
  void Touch(const std::string& winPath, uint64_t size = 0);
  void TouchAll(const std::vector<std::string>& winPaths);
  // Creates a folder (and the folders above it).
  void MakeFolder(const std::string& winPath);
  // The bytes of Pelvora's log file of a day, "YYYYMMDD".
  std::string LogOf(const std::string& day) const;
  std::filesystem::path Host(const std::string& winPath) const { return prefix_.Host(winPath); }

  testing_support::TempPrefix prefix_;
  platform::ScriptedPromptService prompts_;

 private:
  platform::ScopedPromptService scoped_{&prompts_};
  std::filesystem::path oldDirectory_;
};

// `n` bytes that differ from one offset to the next, so that a misplaced range shows.
std::string Pattern(size_t n);

// The paths of rows, in order.
std::vector<std::string> PathsOf(const std::vector<pelvora::RecordingRow>& rows);

}  // namespace library_test

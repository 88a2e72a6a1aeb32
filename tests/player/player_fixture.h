// Set-up of the playback dialog's tests: a fresh prefix, the scripted prompt service and a
// shown dialog whose controls are found by their ids.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/prompt.h"
#include "player/ui/playback_dialog.h"
#include "tests/player/recording_fixture.h"
#include "tests/support/temp_prefix.h"

namespace pelvora_test {

class PlaybackDialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh dialog for the given drive index (replacing the one made by SetUp).
  void NewDialog(int driveIndex);

  QPushButton* Button(int id) const;
  QString Text(int id) const;  // label or edit text
  void Click(int id);
  // A left click (or double-click) at a client point, delivered through the dialog's window
  // as the window system would: the child under the point gets it first.
  void ClickAt(int x, int y);
  void DoubleClickAt(int x, int y);
  // Fills the recording list with rows whose column 3 holds the given paths.
  void SetListRows(const std::vector<std::string>& paths);
  void SelectRows(const std::vector<int>& rows);

  // Opens a file in the current pane through the open button, answering the file dialog.
  void OpenThroughButton(const std::string& winPath);

  testing_support::TempPrefix prefix_;
  platform::ScriptedPromptService prompts_;
  std::unique_ptr<platform::ScopedPromptService> scopedPrompts_;
  std::unique_ptr<pelvora::PlaybackDialog> dialog_;
};

}  // namespace pelvora_test

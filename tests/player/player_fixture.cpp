/*
 * Implements the dialog fixture. SetUp installs the scripted prompt service before it builds the
 * dialog, so every prompt the dialog raises reaches `prompts_`, and TearDown removes the two in
 * reverse order. Each control is found by its id, given as the object name, and input reaches it
 * through Qt's test helpers.
 */
#include "tests/player/player_fixture.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableWidget>
#include <QWindow>

#include "platform/qt/gbk_qt.h"

namespace pelvora_test {

void PlaybackDialogTest::SetUp() {
  scopedPrompts_ = std::make_unique<platform::ScopedPromptService>(&prompts_);
  NewDialog(0);
}

// The dialog is destroyed while the scripted prompt service is still installed.
void PlaybackDialogTest::TearDown() {
  dialog_.reset();
  scopedPrompts_.reset();
}

void PlaybackDialogTest::NewDialog(int driveIndex) {
  // The old dialog goes before the new one is built, so two dialogs never exist at once. The wait
  // makes later clicks reach an exposed window.
  dialog_.reset();
  dialog_ = std::make_unique<pelvora::PlaybackDialog>(driveIndex);
  dialog_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
}

QPushButton* PlaybackDialogTest::Button(int id) const {
  auto* b = dialog_->findChild<QPushButton*>(QString::number(id));
  EXPECT_NE(b, nullptr) << id;
  return b;
}

QString PlaybackDialogTest::Text(int id) const {
  // Labels are looked up before line edits. If neither exists, the test fails and gets an empty
  // string.
  if (auto* label = dialog_->findChild<QLabel*>(QString::number(id))) return label->text();
  if (auto* edit = dialog_->findChild<QLineEdit*>(QString::number(id))) return edit->text();
  ADD_FAILURE() << "no label or edit " << id;
  return {};
}

void PlaybackDialogTest::Click(int id) {
  QWidget* w = dialog_->findChild<QWidget*>(QString::number(id));
  ASSERT_NE(w, nullptr) << id;
  QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

void PlaybackDialogTest::ClickAt(int x, int y) {
  QTest::mouseClick(dialog_->windowHandle(), Qt::LeftButton, {}, QPoint(x, y));
}

void PlaybackDialogTest::DoubleClickAt(int x, int y) {
  QTest::mouseDClick(dialog_->windowHandle(), Qt::LeftButton, {}, QPoint(x, y));
}

void PlaybackDialogTest::SetListRows(const std::vector<std::string>& paths) {
  QTableWidget* list = dialog_->RecordingList();
  // Only column 3 is filled, converted from GBK.
  list->setRowCount(static_cast<int>(paths.size()));
  for (int row = 0; row < static_cast<int>(paths.size()); ++row)
    list->setItem(row, 3, new QTableWidgetItem(platform::QFromGbk(paths[size_t(row)])));
}

void PlaybackDialogTest::SelectRows(const std::vector<int>& rows) {
  QTableWidget* list = dialog_->RecordingList();
  // Any earlier selection is cleared, then each given row is selected whole.
  list->clearSelection();
  for (int row : rows)
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void PlaybackDialogTest::OpenThroughButton(const std::string& winPath) {
  // The path is queued before the click because the file dialog is answered from that queue.
  prompts_.QueueFile(winPath);
  Click(1004);
}

}  // namespace pelvora_test

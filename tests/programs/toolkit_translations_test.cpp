// The toolkit's own texts in Chinese: the buttons of a question and of the save dialog, as the
// Qt prompt service shows them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <functional>

#include "platform/qt/qt_prompt_service.h"
#include "platform/qt/toolkit_translations.h"
#include "tests/support/temp_prefix.h"

namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "toolkit_translations_test";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}

// Runs `inspect` on the first modal dialog that opens, then closes it with `close`.
void WhenModalOpens(std::function<void(QWidget*)> inspect, std::function<void(QWidget*)> close) {
  auto* timer = new QTimer(&App());
  QObject::connect(timer, &QTimer::timeout, timer, [timer, inspect, close] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    inspect(modal);
    close(modal);
  });
  timer->start(10);
}

QStringList ButtonTexts(QWidget* w) {
  QStringList texts;
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->isVisible() && !b->text().isEmpty()) texts << b->text();
  return texts;
}

class ToolkitTranslationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ASSERT_TRUE(platform::InstallToolkitTranslations());
  }
  testing_support::TempPrefix prefix_;
  platform::QtPromptService prompts_;
};

TEST_F(ToolkitTranslationsTest, InstalledOncePerApplication) {
  EXPECT_TRUE(platform::InstallToolkitTranslations());
  int ours = 0;
  for (auto* t : App().findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
    if (t->objectName() == QStringLiteral("telvista-toolkit-zh_CN")) ++ours;
  EXPECT_EQ(ours, 1);
}

TEST_F(ToolkitTranslationsTest, QuestionButtonsReadChinese) {
  QStringList texts;
  WhenModalOpens([&](QWidget* w) { texts = ButtonTexts(w); },
                 [](QWidget* w) {
                   auto* box = qobject_cast<QMessageBox*>(w);
                   ASSERT_NE(box, nullptr);
                   box->button(QMessageBox::No)->click();
                 });
  const int answer = prompts_.MessageBox(nullptr, "是否删除？", "确认提示",
                                         win::MB_YESNO | win::MB_ICONQUESTION);
  EXPECT_EQ(answer, win::IDNO);
  texts.sort();
  EXPECT_EQ(texts, QStringList({QStringLiteral(u"否(&N)"), QStringLiteral(u"是(&Y)")}));
}

TEST_F(ToolkitTranslationsTest, SaveDialogReadsChinese) {
  QStringList texts, labels;
  WhenModalOpens(
      [&](QWidget* w) {
        texts = ButtonTexts(w->findChild<QDialogButtonBox*>());
        for (auto* l : w->findChildren<QLabel*>())
          if (l->isVisible()) labels << l->text();
      },
      [](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  platform::FileDialogRequest request;
  request.save = true;
  request.title = "录像文件另存为";
  request.filters = {{"录像文件(*.mp4)", "*.mp4"}};
  EXPECT_EQ(prompts_.FileDialog(nullptr, request), std::nullopt);
  texts.sort();
  EXPECT_EQ(texts, QStringList({QStringLiteral(u"保存(&S)"), QStringLiteral(u"取消")}));
  // The labels of the folder ("Look in"), the name and the type fields.
  EXPECT_TRUE(labels.contains(QStringLiteral(u"查找范围："))) << labels.size();
  EXPECT_TRUE(labels.contains(QStringLiteral(u"文件名称(&N)："))) << labels.size();
  EXPECT_TRUE(labels.contains(QStringLiteral(u"文件类型："))) << labels.size();
}

}  // namespace

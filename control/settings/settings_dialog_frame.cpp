#include "control/settings/settings_dialog_frame.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "control/settings/dialog_controls.h"
#include "control/settings/module_icon.h"
#include "control/settings/working_settings.h"
#include "platform/qt/dialog_units.h"

namespace telvista {
namespace {

constexpr int kListItemHeight = 16;  // pixels
// Where the pages sit inside the tab control, in pixels.
const QRect kPageRect(1, 20, 459, 280);

}  // namespace

SettingsDialog::SettingsDialog(GlobalConfig& live, ExSettings& liveEx, QWidget* parent)
    : QDialog(parent), live_(live), liveEx_(liveEx) {
  setWindowTitle(QStringLiteral("系统设置"));
  setFont(DialogFont());
  setFixedSize(platform::DuToPx(398), platform::DuToPx(241));
  setWindowIcon(ModuleIcon());

  auto* ok = AddButton(this, 1, QStringLiteral("确定"), 282, 220, 50, 14);
  ok->setDefault(true);
  auto* cancel = AddButton(this, 2, QStringLiteral("取消"), 341, 220, 50, 14);
  AddLabel(this, QStringLiteral("请选择窗口："), 7, 7, 49, 8);

  // The list follows TotalChannel, brought into 1..16 windows.
  windows_ = new QListWidget(this);
  windows_->setObjectName(QStringLiteral("1000"));
  windows_->setGeometry(platform::DuRect(7, 19, 62, 194));
  windows_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  windows_->setUniformItemSizes(true);
  int entries = std::clamp<int32_t>(WorkingSettings.TotalChannel, 1, kWindowCount);
  for (int n = 1; n <= entries; ++n) {
    auto* item = new QListWidgetItem(QStringLiteral("第%1窗口").arg(n, 2, 10, QChar(u'0')));
    item->setSizeHint(QSize(0, kListItemHeight));
    windows_->addItem(item);
  }
  windows_->setCurrentRow(SelectedWindow);  // no entry when the window lies beyond the list

  tabs_ = new TabControl(this);
  tabs_->setObjectName(QStringLiteral("1001"));
  tabs_->setGeometry(platform::DuRect(79, 7, 312, 206));
  tabs_->Tabs()->addTab(QStringLiteral("主机连接参数"));
  tabs_->Tabs()->addTab(QStringLiteral("存储设置"));
  tabs_->Tabs()->addTab(QStringLiteral("高级设置"));
  tabs_->Tabs()->addTab(QStringLiteral("网络摄像机"));
  tabs_->Tabs()->setCurrentIndex(0);

  connection_ = new ConnectionPage(tabs_);
  storage_ = new StoragePage(tabs_);
  advanced_ = new AdvancedPage(tabs_);
  camera_ = new CameraPage(tabs_);
  for (QWidget* page :
       std::initializer_list<QWidget*>{connection_, storage_, advanced_, camera_}) {
    page->setGeometry(kPageRect);
    page->hide();
  }
  // The pages overlap the bottom of the tabs; keep the tabs clickable.
  tabs_->Tabs()->raise();
  connection_->show();  // loads the selected window whenever it is shown

  // Selections made above are the dialog's own; only the user's changes count from here.
  connect(windows_, &QListWidget::currentRowChanged, this, [this](int row) { ChangeWindow(row); });
  connect(tabs_->Tabs(), &QTabBar::currentChanged, this, [this](int index) { ShowTab(index); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::ShowTab(int index) {
  connection_->hide();
  storage_->hide();
  advanced_->hide();
  camera_->hide();
  QWidget* pages[] = {connection_, storage_, advanced_, camera_};
  if (index >= 0 && index < 4) pages[index]->show();
}

void SettingsDialog::ChangeWindow(int row) {
  connection_->Store();  // into the window selected so far
  camera_->Store();
  if (row < 0) return;   // the list lost its selection: nothing chosen
  SelectedWindow = WindowIndex(row);
  if (tabs_->Tabs()->currentIndex() == 0) connection_->Load();
  if (tabs_->Tabs()->currentIndex() == 3) camera_->Load();
}

void SettingsDialog::accept() {
  storage_->Store();
  connection_->Store();
  advanced_->Store();
  camera_->Store();
  live_ = WorkingSettings;
  liveEx_ = WorkingExSettings;
  QDialog::accept();
}

}  // namespace telvista

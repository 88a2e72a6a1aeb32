/*
 * Edits the camera URL and transport of the window chosen in the dialog's list, and tests a
 * connection on a worker thread. The page reads and writes WorkingExSettings through Load and
 * Store, driven by its own show and hide events and by the dialog's ChangeWindow and accept. Store
 * writes only into the window recorded by the last Load. A test reads the controls once, runs on
 * probe_, and posts its result back to the UI thread. While testing_ is set, StartTest ignores
 * clicks and Load keeps the result text.
 */
#include "control/settings/camera_page.h"

#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>

#include "control/camera/camera_probe.h"
#include "control/settings/dialog_controls.h"
#include "control/settings/ex_settings.h"
#include "control/settings/working_settings.h"
#include "platform/qt/dialog_units.h"

namespace telvista {

CameraPage::CameraPage(QWidget* parent) : QWidget(parent) {
  auto* intro = AddLabel(this,
                         QStringLiteral("所选窗口使用网络摄像机（RTSP，H.264或H.265）。地址留空"
                                        "则连接“主机连接参数”中的服务器。"),
                         10, 8, 290, 20);
  intro->setWordWrap(true);
  AddLabel(this, QStringLiteral("摄像机地址："), 10, 34, 56, 10);
  // The object name "1101" is how a test driver finds this edit.
  url_ = AddEdit(this, 1101, 68, 32, 232, 14);
  url_->setMaxLength(static_cast<int>(kMaxCameraUrl));
  url_->setPlaceholderText(QStringLiteral("rtsp://用户名:密码@192.168.1.64:554/路径"));
  AddLabel(this, QStringLiteral("传输方式："), 10, 54, 56, 10);
  transport_ = new QComboBox(this);
  transport_->setObjectName(QStringLiteral("1102"));
  transport_->setGeometry(platform::DuRect(68, 52, 90, 14));
  transport_->addItem(QStringLiteral("TCP（推荐）"));
  transport_->addItem(QStringLiteral("UDP"));
  test_ = AddButton(this, 1103, QStringLiteral("测试连接"), 68, 74, 56, 14);
  result_ = AddLabel(this, QString(), 10, 94, 290, 40);
  result_->setObjectName(QStringLiteral("1104"));
  result_->setWordWrap(true);
  result_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* hint = AddLabel(this,
                        QStringLiteral("摄像机不显示时：先用“测试连接”检查地址、用户名和密码；"
                                       "画面断续时可改用TCP。网络摄像机不支持云台和镜头控制。"),
                        10, 140, 290, 30);
  hint->setWordWrap(true);
  connect(test_, &QPushButton::clicked, this, [this] { StartTest(); });
}

// Setting stopProbe_ before the join lets the probe's cancel callback see the request, so the join
// does not wait out the whole 4000 ms timeout.
CameraPage::~CameraPage() {
  stopProbe_ = true;
  if (probe_.joinable()) probe_.join();
}

void CameraPage::Load() {
  const ExCameraSettings& cam = WorkingExSettings.cameras[WindowIndex(SelectedWindow)];
  url_->setText(platform::QFromGbk(cam.url));
  transport_->setCurrentIndex(cam.transport == "udp" ? 1 : 0);
  // A running test's "正在测试连接……" text survives a reload, for example when the user changes window
  // during a test.
  if (!testing_) result_->clear();
  // Store compares this value with the current selection, so edits go back only to the window they
  // were loaded from.
  loadedFor_ = WindowIndex(SelectedWindow);
}

void CameraPage::Store() {
  // Before the first Load loadedFor_ is -1, so a page that was never shown writes nothing.
  if (loadedFor_ != WindowIndex(SelectedWindow)) return;
  ExCameraSettings& cam = WorkingExSettings.cameras[WindowIndex(SelectedWindow)];
  cam.url = platform::QToGbk(url_->text().trimmed());
  cam.transport = transport_->currentIndex() == 1 ? "udp" : "tcp";
}

void CameraPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A spontaneous show (a window restored by the window system) does not reload, so typed edits
  // stay.
  if (!event->spontaneous()) Load();
}

void CameraPage::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // This Store on hide lets a tab change keep the camera edits, which ConnectionPage does not do
  // for its own fields.
  if (!event->spontaneous()) Store();
}

void CameraPage::StartTest() {
  if (testing_) return;
  const std::string url = platform::QToGbk(url_->text().trimmed());
  // An empty URL means the window uses the server in "主机连接参数", so there is nothing to probe; the
  // result is shown as a failure without starting a thread.
  if (url.empty()) {
    ShowResult(false, QStringLiteral("地址为空：此窗口连接“主机连接参数”中的服务器。"));
    return;
  }
  // A finished earlier probe thread is still joinable. Assigning a new std::thread over it would
  // call std::terminate.
  if (probe_.joinable()) probe_.join();
  testing_ = true;
  test_->setEnabled(false);
  result_->setStyleSheet(QString());
  result_->setText(QStringLiteral("正在测试连接……"));
  const std::string transport = transport_->currentIndex() == 1 ? "udp" : "tcp";
  // Cleared only after the old thread is joined, so that thread could not have missed a stop
  // request.
  stopProbe_ = false;
  QPointer<CameraPage> self(this);
  // url and transport are copied into the thread, so the worker never touches a widget.
  probe_ = std::thread([this, self, url, transport] {
    const camera::ProbeReport report =
        camera::ProbeCamera(url, transport, std::chrono::milliseconds(4000),
                            [this] { return stopProbe_.load(); });
    // Delivered on the UI thread; dropped with the page if it is gone by then (its
    // destructor waits for this thread, so `this` is valid until the call is queued).
    QMetaObject::invokeMethod(
        this,
        [self, report] {
          // self is null once the page is destroyed, so a late result is dropped.
          if (self) self->ShowResult(report.ok, platform::QFromGbk(report.text));
        },
        Qt::QueuedConnection);
  });
}

void CameraPage::ShowResult(bool ok, const QString& text) {
  // This is the only place testing_ is cleared and the button re-enabled: on success, on failure
  // and on an empty address.
  testing_ = false;
  test_->setEnabled(true);
  result_->setStyleSheet(ok ? QStringLiteral("color: #006000;") : QStringLiteral("color: #b00000;"));
  result_->setText((ok ? QStringLiteral("连接成功：") : QStringLiteral("连接失败：")) + text);
}

}  // namespace telvista

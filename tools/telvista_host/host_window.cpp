/*
 * Builds a main window that hosts a control registered under progId. It finds the class in the
 * registry, loads its in-process server and creates the control through EmbeddedControl. It then
 * has the control make its window inside a fixed-size page. When construction fails, the reason is
 * stored in error_, and the window keeps only what was built so far. Menu actions reach the
 * control only while it exists. ReleaseControl closes and releases the control and drops the
 * server; both closing and destruction call it, and a second call finds control_ null and only
 * clears the rest.
 */
#include "tools/telvista_host/host_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <cstdio>

#include "platform/class_registration.h"
#include "platform/registry.h"

namespace telvista_host {

HostWindow::HostWindow(const std::string& progId, int width, int height) {
  setWindowTitle(QStringLiteral("Telvista"));
  auto* page = new QWidget(this);
  page->setFixedSize(width, height);
  setCentralWidget(page);

  // The menu is built before the control, so it exists even when creating the control fails.
  QMenu* menu = menuBar()->addMenu(QStringLiteral(u"控制(&C)"));
  menu->setObjectName(QStringLiteral("control-menu"));
  menu->addAction(QStringLiteral(u"属性(&P)..."), this, &HostWindow::ShowProperties);
  menu->addAction(QStringLiteral(u"关于Telvista(&A)..."), this, &HostWindow::ShowAbout);
  menu->addSeparator();
  menu->addAction(QStringLiteral(u"退出(&X)"), this, &QWidget::close);

  platform::Registry reg;
  auto clsid = platform::ClassFromProgId(reg, progId);
  if (!clsid) {
    error_ =
        progId + " is not registered in " + reg.DefaultFile().string() + " (run telvista-install)";
    return;
  }
  server_ = std::make_unique<platform::InprocServer>(reg, *clsid);
  if (!server_->Loaded()) {
    error_ = server_->Error();
    return;
  }
  void* object = nullptr;
  win::HRESULT hr = server_->CreateInstance(*clsid, platform::IID_EmbeddedControl, &object);
  if (hr != win::S_OK) {
    char code[16];
    // A failing HRESULT is reported as eight hex digits.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    error_ = std::string("the control cannot be created: ") + code;
    return;
  }
  control_ = static_cast<platform::EmbeddedControl*>(object);
  void* window = nullptr;
  if (control_->CreateControlWindow(page, width, height, &window) != win::S_OK) {
    error_ = "the control's window cannot be created";
    // The control already exists here, so it is closed and released before the constructor
    // returns.
    ReleaseControl();
    return;
  }
  controlWidget_ = static_cast<QWidget*>(window);
  controlWidget_->show();
}

HostWindow::~HostWindow() {
  ReleaseControl();
}

void HostWindow::ShowProperties() {
  if (control_ != nullptr) control_->DoVerb(win::OLEIVERB_PROPERTIES);
}

void HostWindow::ShowAbout() {
  if (control_ != nullptr) control_->Invoke(win::DISPID_ABOUTBOX);
}

void HostWindow::ReleaseControl() {
  if (control_ != nullptr) {
    // Close comes before Release, and both come before the server object is dropped.
    control_->Close();
    control_->Release();
    control_ = nullptr;
  }
  controlWidget_ = nullptr;
  server_.reset();
}

// Releasing on close removes the control before the window itself is destroyed; the destructor's
// later call finds nothing left to release.
void HostWindow::closeEvent(QCloseEvent* event) {
  ReleaseControl();
  event->accept();
}

}  // namespace telvista_host

// A tab control as the settings dialog uses it: a row of tabs over a framed panel. The pages
// are its children, placed and shown by the dialog; the control only reports which tab the
// user chose.
#pragma once

#include <QTabBar>
#include <QWidget>

namespace telvista {

class TabControl : public QWidget {
 public:
  explicit TabControl(QWidget* parent);

  QTabBar* Tabs() const { return tabs_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTabBar* tabs_;
};

}  // namespace telvista

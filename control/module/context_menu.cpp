/*
 * Builds the context menu: a layout submenu, then the command items in groups divided by
 * separators. Each item stores its command id as its data, which the caller reads back from the
 * chosen action, and also as its object name.
 */
#include "control/module/context_menu.h"

#include "control/module/command_ids.h"

namespace telvista {
namespace {

void AddItem(QMenu* menu, int id, const char16_t* text) {
  QAction* a = menu->addAction(QString::fromUtf16(text));
  // The data value is the id the chosen action later yields for OnCommand.
  a->setData(id);
  a->setObjectName(QString::number(id));
}

}  // namespace

QMenu* BuildContextMenu(QWidget* parent) {
  // Parented to the given widget, which deletes the menu with itself unless the caller deletes it
  // first.
  auto* menu = new QMenu(parent);
  // The object name is the menu resource number.
  menu->setObjectName(QString::number(kContextMenuId));
  QMenu* layout = menu->addMenu(QStringLiteral(u"视频画面布局"));
  AddItem(layout, ID_LAYOUT_1, u"1画面分割");
  AddItem(layout, ID_LAYOUT_4, u"4画面分割");
  AddItem(layout, ID_LAYOUT_9, u"8画面分割");
  AddItem(layout, ID_LAYOUT_16, u"16画面分割");
  AddItem(menu, ID_CHANNEL_INFO, u"查看通道信息");
  menu->addSeparator();
  AddItem(menu, ID_CONNECT, u"连接");
  AddItem(menu, ID_DISCONNECT, u"断开连接");
  menu->addSeparator();
  AddItem(menu, ID_RECORD, u"录像");
  AddItem(menu, ID_STOP_RECORD, u"停止录像");
  AddItem(menu, ID_PLAYBACK, u"录像回放");
  menu->addSeparator();
  AddItem(menu, ID_AUDIO_ON, u"开启声音监听");
  AddItem(menu, ID_AUDIO_OFF, u"关闭声音监听");
  menu->addSeparator();
  AddItem(menu, ID_FULL_SCREEN, u"全屏显示");
  AddItem(menu, ID_SETTINGS, u"设置");
  menu->addSeparator();
  AddItem(menu, ID_ABOUT, u"关于Telvista");
  return menu;
}

}  // namespace telvista

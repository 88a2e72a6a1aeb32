// Command ids of the context menu (menu resource 102).
#pragma once

namespace telvista {

constexpr int kContextMenuId = 102;

enum CommandId {
  ID_CHANNEL_INFO = 32768,  // 查看通道信息
  ID_CONNECT = 32769,       // 连接
  ID_DISCONNECT = 32770,    // 断开连接
  ID_RECORD = 32771,        // 录像
  ID_STOP_RECORD = 32772,   // 停止录像
  ID_FULL_SCREEN = 32773,   // 全屏显示
  ID_SETTINGS = 32774,      // 设置
  ID_ABOUT = 32775,         // 关于Telvista
  ID_AUDIO_ON = 32777,      // 开启声音监听
  ID_LAYOUT_1 = 32779,      // 1画面分割
  ID_LAYOUT_4 = 32780,      // 4画面分割
  ID_LAYOUT_9 = 32781,      // 8画面分割 (a 3 x 3 grid)
  ID_LAYOUT_16 = 32782,     // 16画面分割
  ID_AUDIO_OFF = 32783,     // 关闭声音监听
  ID_PLAYBACK = 32784,      // 录像回放
};

}  // namespace telvista

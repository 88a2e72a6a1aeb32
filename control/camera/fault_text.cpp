/*
 * Maps a FaultInfo to one GBK message line; kNone and kStopped give an empty text. Messages that
 * name the camera use the redacted URL. kUnknownHost shows its detail, the host name, and
 * kUrlTooLong shows the raw byte count against kMaxCameraUrl.
 */
#include "control/camera/fault_text.h"

#include <cstdio>

#include "control/camera/camera_url.h"
#include "control/settings/ex_settings.h"

namespace telvista::camera {

std::string FaultText(const FaultInfo& f, const std::string& url) {
  const std::string shown = RedactCameraUrl(url);
  // The buffer is used only by the snprintf case, which formats two numbers into a short text.
  char text[700];
  switch (f.fault) {
    case Fault::kNone:
    case Fault::kStopped:
      return "";
    case Fault::kUrlTooLong:
      std::snprintf(text, sizeof text, "摄像机地址过长（%d字节，最多%d字节）",
                    static_cast<int>(url.size()), static_cast<int>(kMaxCameraUrl));
      return text;
    case Fault::kBadUrl:
      return "摄像机地址无效（应为rtsp://地址）：" + shown;
    case Fault::kUnknownHost:
      return "解析IP地址失败：" + f.detail;
    case Fault::kRefused:
      return "摄像机拒绝连接（端口未开放）：" + shown;
    case Fault::kNoAnswer:
      return "长时间无响应";
    case Fault::kAuthRefused:
      return "摄像机拒绝了用户名或密码";
    case Fault::kNotFound:
      return "摄像机上没有这个地址的视频：" + shown;
    case Fault::kNoVideo:
      return "摄像机有应答但没有发送视频数据";
    case Fault::kUnsupportedVideo:
      return "不支持的视频编码：" + f.detail + "（只支持H.264和H.265）";
    case Fault::kBadStream:
      return "摄像机的视频不能使用：画面大小" + f.detail;
    case Fault::kPlayerRefused:
      return "接收到的远程视频数据有误";
    case Fault::kLost:
      // These two details are the ones RtspInput sets for a read timeout and for FFmpeg's end of
      // file. Any other detail is shown inside parentheses.
      if (f.detail == "silence") return "与摄像机的连接中断（5秒没有收到数据）";
      if (f.detail == "end of stream") return "与摄像机的连接中断（摄像机结束了视频）";
      return "与摄像机的连接中断（" + f.detail + "）";
    case Fault::kOther:
      return "连接摄像机失败：" + f.detail;
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

}  // namespace telvista::camera

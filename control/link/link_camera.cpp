// A camera window's connection: the camera session (control/camera) takes the place of the
// datagram exchange and feeds the same player and the same recorder, so everything after
// the link (pane, recording store, playback, copy, clip) sees one kind of stream.
//
// Recording across a reconnection: a file that has received stream data is closed when the
// camera is lost and a new one is started when the stream returns (a new header, beginning
// at a key frame). The file name is its start time, and the library and playback place a
// recording by that name, so a file that went on after the gap would claim minutes it does
// not hold; and the camera may return with another size, codec or sound, which the one
// header at the top of a file could not describe. Both files play to their ends.
#include <cstring>

#include "control/camera/camera_session.h"
#include "control/link/channel_link.h"
#include "control/settings/telvista_log.h"
#include "platform/sound.h"
#include "tkl_player/TKL_Player.h"

namespace telvista {

class CameraLinkSink : public camera::CameraSink {
 public:
  explicit CameraLinkSink(ChannelLink& link) : link_(link) {}

  bool OnStreamStart(const common::StreamHeaderBytes& header,
                     const camera::StreamDescription&) override {
    ChannelLink& l = link_;
    const int32_t player = l.Player.load();
    const bool same = l.Streaming.load() == 1 &&
                      std::memcmp(l.StreamHeader, header.data(), kStreamHeaderSize) == 0;
    std::memcpy(l.StreamHeader, header.data(), kStreamHeaderSize);
    if (!same) {
      // A first stream, or one that came back different: (re)open it in the player.
      if (RODIVODOD_StreamOpen(player, l.StreamHeader, kStreamHeaderSize, 9999) == 0) return false;
      RODIVODOD_StreamEnableDataDriven(player, l.Config()->DataDriven);
      if (RODIVODOD_GetMediaStreamType(player) != 1) RODIVODOD_EnableAudio(player, 1);
      RODIVODOD_Play(player);
      l.Streaming.store(1);
    }
    // A recording that has data goes on in a new file; one still waiting gets this header.
    if (l.recorder_.HasHeader()) {
      l.StopRecording();
      l.StartRecording();
    } else if (l.IsRecording()) {
      l.cameraHeaderWanted_.store(true);
    }
    return true;
  }

  void OnStreamBytes(const uint8_t* data, size_t size, bool keyFrame) override {
    ChannelLink& l = link_;
    // A new file begins with the header and a key frame with its tables.
    if (keyFrame && l.cameraHeaderWanted_.exchange(false)) l.RecordHeader();
    RODIVODOD_StreamWriteToBuf(l.Player.load(), data, static_cast<int32_t>(size), 1, 500, 1);
    l.RecordPayload(data, size);
  }

  void OnStreamEnd() override {}

 private:
  ChannelLink& link_;
};

void ChannelLink::CameraWorker() {
  WorkerActive.store(1);
  HeaderFill = 0;
  cameraHeaderWanted_.store(false);
  int32_t player = RODIVODOD_CreatePlayer(5, 0);
  if (player < 0) {
    LogEvent("窗口%d 创建播放系统失败", WindowNumber());
    return;
  }
  Player.store(player);
  RODIVODOD_SetDisplayMode(player, 0, 0);
  if (RODIVODOD_SetVideoWindow(player, VideoWindow, 0) == 0) {
    std::lock_guard lock(mutex_);
    RODIVODOD_ReleasePlayer(player);
    Player.store(-1);
    return;
  }
  Running.store(1);

  camera::SessionOptions options;
  options.window = WindowNumber();
  options.url = cameraUrl_;
  options.transport = cameraTransport_;
  options.stop = [this] { return Running.load() != 1; };
  CameraLinkSink sink(*this);
  camera::RunCameraSession(options, sink);
  Running.store(0);

  // End steps as for a DVR server, without a socket.
  {
    std::lock_guard lock(mutex_);
    int32_t p = Player.exchange(-1);
    if (p != -1) RODIVODOD_ReleasePlayer(p);
  }
  StopRecording();
  if (Config()->AlarmOK == 1) win::PlaySoundA(nullptr, nullptr, win::SND_FILENAME | win::SND_ASYNC);
  if (VideoWindow != nullptr) VideoWindow->Invalidate(false);
}

}  // namespace telvista

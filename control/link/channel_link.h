// ChannelLink: one video window's connection to a DVR server, and its live recorder.
//
// The control owns sixteen links (window k + 1 = link k). Its UI thread calls the operations
// below; each connection runs on a worker thread of the link's own, which resolves the
// server, creates a media player bound to VideoWindow, exchanges the datagrams of
// link_datagram.h on one UDP socket, feeds the stream to the player, counts silent waits and
// ends the connection cleanly. Every event goes to the event log (telvista::LogEvent); the
// window's connection settings are read live from LiveSettings()->Channels[WindowIndex].
//
// Threads: Running, WorkerActive and Streaming are atomics that both threads read. The
// socket, the player handle and the recording file are guarded by a per-link mutex: the UI
// thread's sends, SetAudio, BindPlayerWindow and the recording operations check their
// condition and act under it, and the worker closes the socket, releases the player and
// writes or closes the recording file under it, so none of them races with the worker.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "control/link/link_datagram.h"
#include "control/settings/settings_records.h"
#include "platform/files.h"
#include "platform/win_types.h"
#include "platform/window.h"

namespace telvista {

class ChannelLink {
 public:
  ChannelLink();
  // Ends a running connection (without a log line) and waits until the worker has finished.
  virtual ~ChannelLink();
  ChannelLink(const ChannelLink&) = delete;
  ChannelLink& operator=(const ChannelLink&) = delete;

  // --- Connection, on the UI thread ---

  // True when running or a worker was started; false without a window, without a live
  // settings record, or when the previous worker did not end within 2 s.
  bool Connect();
  // Clears Running (logging the disconnect) when it is set; always true. Has no effect while
  // the worker is still in its start steps.
  bool Disconnect();
  // While Running: a MsgCommand with the first 5 bytes of `code` (a 4-character camera code).
  void SendCommand(const char* code);
  // While Running: MsgHeartbeat / MsgHeader request to ServerAddr.
  void SendHeartbeat();
  void RequestHeader();
  // While Running and the stream has sound (type not 1): sound on (1) or off (0).
  void SetAudio(int on);
  // The full-screen view draws the player into its own window and back into VideoWindow.
  // Returns RODIVODOD_SetVideoWindow's result, 0 when there is no player.
  int32_t BindPlayerWindow(platform::Window* window);

  // --- Live recording (live_recorder.cpp), on the UI thread ---

  // While Running and not recording: opens X:\NexrecFile\YYYYMMDD\WWHHMMSS.Mp4 on drive
  // 'C' + MemCurrentDisk, asks the server for a fresh header, logs the start.
  void StartRecording();
  // Closes the recording file (never under a write of the worker) and logs the stop once.
  void StopRecording();
  // After 30 or more minutes (counted in whole minutes of the clock) a new file is started.
  void CheckRecordingRollover();
  bool IsRecording() const;

  // --- Worker side ---

  // Acts on one received datagram (the worker calls it for each wake-up; exposed for
  // fuzzing). Malformed datagrams are discarded: see ParseDatagram, and a header fragment
  // that would carry the header past 1024 bytes.
  void HandleDatagram(const uint8_t* bytes, size_t received, const sockaddr_in& sender);

  // The length of one wait of the receive loop (100 ms). Silence is counted in waits, so
  // tests shorten it to run the 3.4 s and 10.1 s rules quickly. Set it while idle.
  void SetWaitUnit(std::chrono::milliseconds unit) { waitUnit_ = unit; }
  // The local port of the connection's socket, 0 while there is none.
  uint16_t SocketPort() const;
  // True when the window's source is a network camera (a CameraUrl in TelvistaEx.ini). UI
  // thread only.
  bool IsCameraWindow() const;

  // --- Fields ---

  // The worker of the current or the last connection. Joined before a new one starts and by
  // the destructor, so the object stays valid for every wait on it.
  std::thread Thread;
  std::atomic<int32_t> Running{0};
  std::atomic<int32_t> WorkerActive{0};
  std::atomic<int32_t> Streaming{0};
  // Set by the control when its window is created: window index 0..15 and its pane.
  int32_t WindowIndex = -1;
  // Player handle, -1 = none. Written by the worker under the link's mutex; read it freely,
  // but use it through BindPlayerWindow / SetAudio.
  std::atomic<int32_t> Player{-1};
  platform::Window* VideoWindow = nullptr;

 private:
  // Worker (link_worker.cpp).
  void Worker();
  bool StartSteps();
  void ReceiveLoop();
  void OnSilentWait();
  void EndSteps();
  void FinishWorker();
  // Datagram actions (link_actions.cpp).
  void OnHeaderFragment(const ReceivedDatagram& d, const sockaddr_in& sender);
  void OnHeaderComplete(const sockaddr_in& sender);
  void OnLocateAnswer(const ReceivedDatagram& d);
  void OnProbe(const sockaddr_in& sender);
  void LogText(const ReceivedDatagram& d);
  // Sends from the worker (which alone opens and closes the socket).
  void WorkerSend(const sockaddr_in& to, const LinkDatagram& datagram);
  // Sends from the UI thread: under the mutex, only while Running and a socket exists.
  void SendWhileRunning(const LinkDatagram& datagram);
  // Recording hooks (live_recorder.cpp), called by the worker.
  void RecordHeader();
  void RecordPayload(const uint8_t* data, size_t size);
  // Writes under the mutex; the first failure of a file sets failedPath for the log line.
  void WriteRecordLocked(const uint8_t* data, size_t size, std::string* failedPath);

  // A camera window's connection (link_camera.cpp): the camera session in place of the
  // datagram exchange, feeding the same player and recorder.
  void CameraWorker();
  friend class CameraLinkSink;

  ChannelConfig* Config() const;
  int WindowNumber() const { return WindowIndex + 1; }

  // Guards Socket, Player, ServerAddr (against the UI thread's use) and the recording state.
  mutable std::mutex mutex_;

  std::unique_ptr<uint8_t[]> RecvBuffer;  // kReceiveSize bytes, reused for every datagram
  // The recording file: engaged while recording, also when the file could not be created
  // (then the File is not open and writes are skipped).
  std::optional<win::File> RecordFile;
  std::atomic<int32_t> RecordHeaderWritten{0};
  win::SYSTEMTIME RecordStart{};
  std::string recordPath_;
  bool recordWriteFailed_ = false;  // reported once per file

  uint8_t StreamHeader[kStreamHeaderSize] = {};
  int32_t HeaderFill = 0;
  std::atomic<int> Socket{-1};
  sockaddr_in ServerAddr{};
  sockaddr_in LocatedAddr{};
  int32_t LocatePending = 0;
  int32_t IdleWaits = 0;
  int32_t LocateRetries = 0;

  // The camera source of the current connection, copied by Connect on the UI thread before
  // the worker starts; empty for a DVR server.
  std::string cameraUrl_;
  std::string cameraTransport_;
  // A recording asked for a header: the worker writes the stream header into the file just
  // before the next key frame.
  std::atomic<bool> cameraHeaderWanted_{false};
  bool ptzNoticeLogged_ = false;  // UI thread

  std::chrono::milliseconds waitUnit_{100};
  // Set by the worker as its very last step; Connect waits on it for up to 2 s.
  std::mutex doneMutex_;
  std::condition_variable doneCv_;
  bool workerDone_ = true;
};

}  // namespace telvista

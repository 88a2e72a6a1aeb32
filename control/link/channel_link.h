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
// socket and the player handle are guarded by a per-link mutex: the UI thread's sends,
// SetAudio and BindPlayerWindow check their condition and act under it, and the worker closes
// the socket and releases the player under it, so none of them races with the worker. The
// recording has its own lock and a writer thread (control/storage/live_recorder.h): the
// worker only queues the bytes.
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
#include "control/storage/live_recorder.h"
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
  // Ends the recording file after its queued bytes and logs the stop once.
  void StopRecording();
  // After 30 or more minutes (counted in whole minutes of the clock) a new file is started.
  void CheckRecordingRollover();
  bool IsRecording() const;
  // Waits until the recording's queued bytes are in its files (ended files closed).
  bool WaitRecordingWritten(std::chrono::milliseconds timeout);
  // The recorder itself (drop counts; see control/storage/live_recorder.h).
  const LiveRecorder& Recorder() const { return recorder_; }

  // --- Worker side ---

  // Acts on one received datagram (the worker calls it for every datagram it takes; exposed
  // for fuzzing). Malformed datagrams are discarded: see ParseDatagram, and a header fragment
  // that would carry the header past 1024 bytes. Returns false when the datagram was dropped
  // because of its sender (see the sender rules in link_actions.cpp); such a datagram does
  // not count as hearing from the server.
  bool HandleDatagram(const uint8_t* bytes, size_t received, const sockaddr_in& sender);
  // The state a connection starts with after its first request went to `firstAddress`
  // (the server, or the locating service when `locating`). The worker's start steps call it;
  // the fuzz target calls it to set up a link without a socket.
  void BeginConnectionState(const sockaddr_in& firstAddress, bool locating);
  // Datagrams dropped because they came from another sender than the server, this connection.
  uint64_t ForeignDatagrams() const { return foreignDropped_.load(); }

  // The receive buffer asked of the kernel is at least this many bytes (default 1 MiB), or
  // BuffSize x 1024 when that is larger. Process-wide; the link benchmark sets 0 to measure
  // the settings' own 32 KB against it.
  static void SetMinimumReceiveBuffer(int64_t bytes);
  // What a connection asks for with `buffSizeKb` (computed in 64 bits, within what the
  // kernel accepts).
  static int ReceiveBufferRequest(int32_t buffSizeKb);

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
  void OnLocateAnswer(const ReceivedDatagram& d, const sockaddr_in& sender);
  void OnProbe(const sockaddr_in& sender);
  void LogText(const ReceivedDatagram& d);
  // The sender rules; false = drop.
  bool SenderAllowed(const ReceivedDatagram& d, const sockaddr_in& sender);
  void OnForeignDatagram(const sockaddr_in& sender);
  // Receive side (link_worker.cpp): sets the socket's receive buffer, takes every queued
  // datagram of one wake-up; true when one of them was heard from an allowed sender.
  void SetReceiveBuffer(int fd, int32_t buffSizeKb);
  bool ReceiveQueued(int fd);
  void OnHeard();
  // Sends from the worker (which alone opens and closes the socket).
  void WorkerSend(const sockaddr_in& to, const LinkDatagram& datagram);
  // Sends from the UI thread: under the mutex, only while Running and a socket exists.
  void SendWhileRunning(const LinkDatagram& datagram);
  // Recording hooks (live_recorder.cpp), called by the worker.
  void RecordHeader();
  void RecordPayload(const uint8_t* data, size_t size);

  // A camera window's connection (link_camera.cpp): the camera session in place of the
  // datagram exchange, feeding the same player and recorder.
  void CameraWorker();
  friend class CameraLinkSink;

  ChannelConfig* Config() const;
  int WindowNumber() const { return WindowIndex + 1; }

  // Guards Socket, Player and ServerAddr against the UI thread's use.
  mutable std::mutex mutex_;

  // kReceiveBatch buffers of kReceiveSize bytes, reused for every wake-up.
  std::unique_ptr<uint8_t[]> RecvBuffer;
  uint8_t StreamHeader[kStreamHeaderSize] = {};
  int32_t HeaderFill = 0;
  std::atomic<int> Socket{-1};
  sockaddr_in ServerAddr{};
  sockaddr_in LocatedAddr{};
  int32_t LocatePending = 0;
  int32_t IdleWaits = 0;
  int32_t LocateRetries = 0;

  // Sender rules of one connection (worker only). The locating service is the address of the
  // first request; ServerAddr is fixed once the first header completes.
  sockaddr_in serviceAddr_{};
  bool serverFixed_ = false;
  sockaddr_in headerSender_{};  // sender of the fragments collected in StreamHeader
  bool locateAccepted_ = false;
  bool probeTaken_ = false;
  std::atomic<uint64_t> foreignDropped_{0};
  // KeepAlive silence: the wait count of the last silence line; 0 = no silence logged.
  int32_t silenceLoggedAt_ = 0;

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

  // The recorder (its own lock and writer thread). Declared last: it goes first, while the
  // socket its header requests use still exists.
  LiveRecorder recorder_{[this] { RequestHeader(); }};
};

}  // namespace telvista

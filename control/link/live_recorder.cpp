// The link's side of live recording: the operations of the UI thread and the worker's hooks,
// on the link's LiveRecorder (control/storage/live_recorder.h), which holds the file, its
// writer thread and what it does when a write fails.
#include "control/link/channel_link.h"

namespace telvista {

void ChannelLink::StartRecording() {
  if (Running.load() == 0) return;
  recorder_.Start(WindowNumber());
}

void ChannelLink::StopRecording() {
  recorder_.Stop();
}

void ChannelLink::CheckRecordingRollover() {
  if (!recorder_.RolloverDue()) return;
  // A link that is no longer running closes the old file and opens none.
  StopRecording();
  StartRecording();
}

bool ChannelLink::IsRecording() const {
  return recorder_.IsRecording();
}

bool ChannelLink::WaitRecordingWritten(std::chrono::milliseconds timeout) {
  return recorder_.WaitWritten(timeout);
}

void ChannelLink::RecordHeader() {
  recorder_.OnHeader(StreamHeader, kStreamHeaderSize);
}

void ChannelLink::RecordPayload(const uint8_t* data, size_t size) {
  recorder_.OnPayload(data, size);
}

}  // namespace telvista

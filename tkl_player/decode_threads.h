// How many threads a file session's decoder gets. Frame threads make one stream decode in
// about 0.6 of the time on two cores, which is what a single pane that plays, seeks or steps
// needs; when several panes decode at once the cores are already shared out, and more threads
// per decoder only add switching. So a session decodes with frame threads while it is the only
// busy one in the process, and with one thread otherwise.
#pragma once

namespace tkl {

// A file session that has decoding to do (playing, seeking, stepping) holds one of these.
class DecodeActivity {
 public:
  DecodeActivity() = default;
  ~DecodeActivity() { Set(false); }
  DecodeActivity(const DecodeActivity&) = delete;
  DecodeActivity& operator=(const DecodeActivity&) = delete;

  void Set(bool busy);

 private:
  bool busy_ = false;
};

// Threads for a decoder run that starts now.
int FileDecodeThreads();
// Busy sessions in the process (tests, benchmarks).
int BusyFileSessions();

}  // namespace tkl

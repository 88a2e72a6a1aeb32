// Where a file worker reports to the progress bar (control 5024): shown while the worker
// runs, its position in percent (range 1 to 100), hidden at the end. Called on the worker's
// thread; an implementation hands the calls to the dialog's thread without blocking.
#pragma once

#include <cstdint>
#include <optional>

namespace pelvora {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  virtual void ShowProgress() = 0;
  virtual void SetProgress(int percent) = 0;
  virtual void HideProgress() = 0;
};

// done × 100 ÷ total in 64-bit arithmetic, rounded down; nullopt for a total of 0, which
// leaves the bar where it is.
inline std::optional<int> ProgressPercent(uint64_t done, uint64_t total) {
  if (total == 0) return std::nullopt;
  return static_cast<int>(done * 100 / total);
}

}  // namespace pelvora

#include "player/ui/file_job_guard.h"

namespace pelvora {

// The copy and clip writer does not exist yet, so no file job can be busy.
bool FileJobBusy() {
  return false;
}

}  // namespace pelvora

// Whether a background copy or clip is being written, asked before the dialog exits.
#pragma once

namespace pelvora {

// True while the file job of the copy and clip writer is busy.
bool FileJobBusy();

}  // namespace pelvora

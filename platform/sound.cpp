#include "platform/sound.h"

namespace win {

bool PlaySoundA(const char* /*sound*/, void* /*module*/, uint32_t /*flags*/) {
  return true;
}

}  // namespace win

// Tests, benchmarks and fuzz targets that run the engine without the shell:
// its message pump is replaced by one that only drains the backend's queue.
#include "engine/shell/pump.h"

namespace vk {

void Pump() {
  plat::Msg msg;
  while (plat::peek(&msg)) {
  }
}

int ModalDepth() {
  return 0;
}

}  // namespace vk

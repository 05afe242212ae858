#include "Runtime/LargeAllocations.h"

#include <malloc.h>

namespace LargeAllocations {

void returnToSystem() {
  // Setting the threshold also stops the C library from moving it.
  mallopt(M_MMAP_THRESHOLD, kThresholdBytes);
}

}  // namespace LargeAllocations

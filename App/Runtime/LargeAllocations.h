#pragma once

// Memory that a peer's megabytes took goes back to the system once they are freed. The C
// library otherwise raises its threshold for mapping a block of its own to the size of the
// largest block freed, after which every later block of a request that size stays in the heap
// when freed: ten plans of 20 MB, each read and then dropped to what a card shows, kept the
// process 200 MB larger for good.
namespace LargeAllocations {

// Maps every block of kThresholdBytes or more on its own. Call once, before the application
// starts.
void returnToSystem();

inline constexpr int kThresholdBytes = 1024 * 1024;

}  // namespace LargeAllocations

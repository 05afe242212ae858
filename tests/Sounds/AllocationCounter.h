#pragma once

#include <cstddef>

// Counts the calls of operator new made on this thread while an instance exists. The test
// binary replaces the global operators to make this possible.
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  size_t count() const;
};

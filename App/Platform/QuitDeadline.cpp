#include "Platform/QuitDeadline.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "Platform/ProcessRunner.h"
#include "Runtime/PartialFiles.h"

namespace QuitDeadline {

void start(std::chrono::milliseconds grace) {
  static std::atomic<bool> started{false};
  if (started.exchange(true)) return;
  std::thread([grace] {
    std::this_thread::sleep_for(grace);
    std::fputs("Tamberlyn: quitting waited too long on a worker; ending now\n", stderr);
    // Not exit(): static destructors could wait on the very threads that are stuck.
    PartialFiles::removeAll();
    // No helper outlives the application.
    ProcessRunner::killRemaining(std::chrono::milliseconds(0));
    std::fflush(nullptr);
    _exit(0);
  }).detach();
}

}  // namespace QuitDeadline

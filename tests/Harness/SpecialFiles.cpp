/*
 * Sets up paths that are no ordinary files and checks that a call does not block on one. The check
 * runs the call on a worker thread, waits for a flag under a condition variable, and on a time-out
 * keeps freeing the pipe's reader until the worker ends.
 */
#include "Harness/SpecialFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace SpecialFiles {

namespace {

bool makeParents(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  return !error;
}

}  // namespace

bool makeFifo(const std::string& path) {
  return makeParents(path) && mkfifo(path.c_str(), 0600) == 0;
}

bool linkToNullDevice(const std::string& path) {
  return makeParents(path) && symlink("/dev/null", path.c_str()) == 0;
}

void releaseReaders(const std::string& fifo) {
  // With O_NONBLOCK, opening the write end fails at once when nobody is reading, where a plain
  // open would itself wait for a reader.
  const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) close(fd);
}

bool returnsWithoutWaiting(const std::string& fifo, const std::function<void()>& call,
                           int limitMs) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread worker([&] {
    call();
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_all();
  });
  bool inTime;
  {
    std::unique_lock lock(mutex);
    inTime = finished.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return done; });
  }
  // Repeated, since a freed reader may open the pipe again.
  while (!inTime) {
    releaseReaders(fifo);
    std::unique_lock lock(mutex);
    if (finished.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
  }
  // The worker refers to this function's locals, so it must have ended before they go out of
  // scope. The verdict was settled earlier: a call that had to be freed still gives false.
  worker.join();
  return inTime;
}

}  // namespace SpecialFiles

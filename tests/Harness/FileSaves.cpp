/*
 * Counts renames onto one name by watching its folder with inotify; the events queue in the kernel
 * until count() drains them into a running total.
 */
#include "Harness/FileSaves.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <utility>

FileSaves::FileSaves(const std::string& folder, std::string name) : name_(std::move(name)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) < 0) {
    close(fd_);
    fd_ = -1;
  }
}

FileSaves::~FileSaves() {
  if (fd_ >= 0) close(fd_);
}

int FileSaves::count() const {
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t got = fd_ >= 0 ? read(fd_, buffer, sizeof buffer) : -1;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof(inotify_event);
      if (event.len > 0 && name_ == name) ++count_;
      // A padded name follows each header, so the step varies: "a.conf" takes 16 + 16 = 32 bytes.
      at += ssize_t(sizeof(inotify_event) + event.len);
    }
  }
  return count_;
}

#pragma once

#include <string>

// Counts the saves of one file of a folder from the moment the object is made: each save
// through a temporary file renamed over it, as QSettings and QSaveFile save. A test counts saves
// to judge what the code decided (one save per batch of changes, say), which holds however fast
// the machine is. (Opening the file to write, as QSettings also does for its lock, is no save.)
class FileSaves {
 public:
  FileSaves(const std::string& folder, std::string name);
  ~FileSaves();
  FileSaves(const FileSaves&) = delete;
  FileSaves& operator=(const FileSaves&) = delete;

  bool isWatching() const { return fd_ >= 0; }
  // Saves so far.
  int count() const;

 private:
  const std::string name_;
  int fd_ = -1;
  mutable int count_ = 0;
};

#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>

#include "Platform/WindowServerSpaces.h"

class QWindow;

// A space of its own above the lock screen, into which the island panels are moved when the
// user wants the island there. Everything fails silently: without the window server's
// functions a window simply stays where it is, and nothing is logged. On Linux the functions
// never exist, so every operation does nothing. Main thread only.
class LockScreenSpace {
 public:
  // The one instance, made on first use; making it only opens the window server's functions.
  static LockScreenSpace& shared();

  // Uses `handle` for the window server's functions; null means none are available.
  explicit LockScreenSpace(std::unique_ptr<WindowServerSpaces> handle);
  LockScreenSpace(const LockScreenSpace&) = delete;
  LockScreenSpace& operator=(const LockScreenSpace&) = delete;

  // The opened functions, or null when they could not be opened. Never changes.
  WindowServerSpaces* handle() const { return handle_.get(); }
  // What the settings offer: the functions that placing a panel needs can all be found.
  bool isAvailable() const;

  // Makes sure the space exists and is shown; true when it does. A failed creation is tried
  // again on the next call. The space is kept for the life of the process.
  bool ensureSpace();
  // Lets the window show while locked and moves it into the space.
  void attach(QWindow* window);
  void attach(uint64_t windowNumber);
  // Takes the window out of the space again; does nothing while no space exists.
  void detach(QWindow* window);
  void detach(uint64_t windowNumber);

  int32_t connection() const { return connection_; }
  uint64_t space() const { return space_; }  // 0 while there is none

 private:
  static constexpr int32_t kLockScreenLevel = 400;
  static constexpr int32_t kMoveOptions = 7;

  const std::unique_ptr<WindowServerSpaces> handle_;
  int32_t connection_ = 0;
  uint64_t space_ = 0;
};

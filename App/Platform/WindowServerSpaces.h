#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// A window server's spaces: extra layers that windows can be moved into, one of which can sit
// above the screen locker. Each function may be missing on a given system (has() tells);
// calling a missing one is a programming error. Main thread only.
class WindowServerSpaces {
 public:
  enum class Function {
    mainConnectionID,
    spaceCreate,
    spaceSetAbsoluteLevel,
    showSpaces,
    addWindowsAndRemoveFromSpaces,
    removeWindowsFromSpaces,
  };

  virtual ~WindowServerSpaces() = default;
  virtual bool has(Function function) const = 0;

  virtual int32_t mainConnectionID() = 0;
  // A new space, 0 on failure.
  virtual uint64_t spaceCreate(int32_t connection, int32_t type, int32_t options) = 0;
  virtual void spaceSetAbsoluteLevel(int32_t connection, uint64_t space, int32_t level) = 0;
  virtual void showSpaces(int32_t connection, const std::vector<uint64_t>& spaces) = 0;
  virtual void addWindowsAndRemoveFromSpaces(int32_t connection, uint64_t space,
                                             const std::vector<uint64_t>& windows,
                                             int32_t options) = 0;
  virtual void removeWindowsFromSpaces(int32_t connection, const std::vector<uint64_t>& windows,
                                       const std::vector<uint64_t>& spaces) = 0;
  // Lets the window be shown while the session is locked.
  virtual void allowWithoutLogin(uint64_t window) = 0;

  // The system's window server, or null when it offers no such spaces. Linux gives null: no
  // client may draw above a screen locker.
  static std::unique_ptr<WindowServerSpaces> open();
};

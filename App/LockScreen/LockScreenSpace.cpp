/*
 * Moves windows by number into and out of one space above the lock screen, which the first
 * successful attach() creates. attach() relies on ensureSpace() to fill connection_ and space_;
 * detach() uses what is there and never creates a space.
 */
#include "LockScreen/LockScreenSpace.h"

#include <QWindow>

using Function = WindowServerSpaces::Function;

LockScreenSpace& LockScreenSpace::shared() {
  static LockScreenSpace instance(WindowServerSpaces::open());
  return instance;
}

LockScreenSpace::LockScreenSpace(std::unique_ptr<WindowServerSpaces> handle)
    : handle_(std::move(handle)) {}

bool LockScreenSpace::isAvailable() const {
  return handle_ && handle_->has(Function::mainConnectionID) &&
         handle_->has(Function::spaceCreate) &&
         handle_->has(Function::addWindowsAndRemoveFromSpaces);
}

bool LockScreenSpace::ensureSpace() {
  if (space_ != 0) return true;
  // All four functions are checked before the first is called, so no space is created that could
  // not then be raised and shown.
  if (!handle_ || !handle_->has(Function::mainConnectionID) ||
      !handle_->has(Function::spaceCreate) || !handle_->has(Function::spaceSetAbsoluteLevel) ||
      !handle_->has(Function::showSpaces)) {
    return false;
  }
  connection_ = handle_->mainConnectionID();
  space_ = handle_->spaceCreate(connection_, 1, 0);
  if (space_ == 0) return false;
  handle_->spaceSetAbsoluteLevel(connection_, space_, kLockScreenLevel);
  handle_->showSpaces(connection_, {space_});
  return true;
}

// The window's number is asked for only when there is somewhere to move it: asking makes
// the window native.
void LockScreenSpace::attach(QWindow* window) {
  if (window && ensureSpace()) attach(uint64_t(window->winId()));
}

void LockScreenSpace::attach(uint64_t windowNumber) {
  if (!ensureSpace()) return;
  // No null check is needed: ensureSpace() returns true only with a space, which can only have
  // come from handle_.
  if (!handle_->has(Function::addWindowsAndRemoveFromSpaces)) return;
  handle_->allowWithoutLogin(windowNumber);
  handle_->addWindowsAndRemoveFromSpaces(connection_, space_, {windowNumber}, kMoveOptions);
}

void LockScreenSpace::detach(QWindow* window) {
  // Without a space there is nothing to leave, and winId() would make the window native for
  // nothing.
  if (window && space_ != 0) detach(uint64_t(window->winId()));
}

void LockScreenSpace::detach(uint64_t windowNumber) {
  if (space_ == 0 || !handle_ || !handle_->has(Function::removeWindowsFromSpaces)) return;
  handle_->removeWindowsFromSpaces(connection_, {windowNumber}, {space_});
}

/*
 * Raises a window through one shared template; the overloads of front() supply the activation
 * call, which QWindow and QWidget name differently.
 */
#include "Settings/AppActivation.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "Platform/ActivationPolicy.h"
#include "Runtime/MainThread.h"

namespace {

void front(QWindow* window) {
  window->show();
  window->raise();
  window->requestActivate();
}

void front(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

template <typename Window>
void bringWindowForward(Window* window) {
  // Set before the null check, so a null window still switches the policy.
  ActivationPolicy::set(ActivationPolicy::Policy::regular);
  if (!window) return;
  front(window);
  // The context drops the second try when the window is gone by then.
  postToMain(window, [guard = QPointer<Window>(window)] {
    if (guard) front(guard.data());
  });
}

}  // namespace

namespace AppActivation {

void bringForward(QWindow* window) { bringWindowForward(window); }

void bringForward(QWidget* window) { bringWindowForward(window); }

// A literal nullptr converts equally well to both pointer types, so without this overload such a
// call would be ambiguous.
void bringForward(std::nullptr_t) { ActivationPolicy::set(ActivationPolicy::Policy::regular); }

}  // namespace AppActivation

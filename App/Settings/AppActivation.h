#pragma once

#include <cstddef>

class QWidget;
class QWindow;

// Brings a window of the accessory application to the front: switches to the regular
// activation policy, shows, raises and activates the window, and on the next turn of the
// main event loop activates and raises it once more (a window shown from a status-menu click
// is often not yet allowed to take focus on the first try). A null window only switches the
// policy. A window destroyed before the next turn is left alone. Main thread only.
namespace AppActivation {

void bringForward(QWindow* window);
void bringForward(QWidget* window);
void bringForward(std::nullptr_t);

}  // namespace AppActivation

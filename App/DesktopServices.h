#pragma once

#include "AppModel.h"

// The real services the running application hands its model: one line each in
// desktopServices(). A service not made here stays the model's null implementation.
ModelServices desktopServices();

/*
 * Supplies the factory without a backend: callers must handle null.
 */
#include "Platform/WindowServerSpaces.h"

std::unique_ptr<WindowServerSpaces> WindowServerSpaces::open() { return nullptr; }

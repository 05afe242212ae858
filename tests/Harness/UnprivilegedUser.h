#pragma once

#include <pwd.h>

// The account a test that runs as root uses for what must not run as root: sway (it refuses
// root, and XWayland wants a user with a passwd entry) and the user whose build folder the
// packaging tests install from. A system account of its own, made on first use, as a fresh CI
// machine has none; null when it cannot be made.
const passwd* unprivilegedUser();

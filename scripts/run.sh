#!/usr/bin/env bash
# Starts the built application. Without a display the application itself switches to Qt's
# offscreen platform and says so; the socket, the hooks and everything that needs no screen
# still work.
set -euo pipefail
app="$1"; shift || true
exec "$app" "$@"

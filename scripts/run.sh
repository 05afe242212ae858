#!/usr/bin/env bash
# Starts the built application. Without a display it runs on Qt's offscreen
# platform: the socket, the hooks and everything that needs no screen still work.
set -euo pipefail
app="$1"; shift || true
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "tamberlyn: no display found; running headless (the island and menu are not shown)." >&2
  export QT_QPA_PLATFORM=offscreen
fi
exec "$app" "$@"

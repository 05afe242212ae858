#!/bin/sh
# Start-up time and idle CPU of the application, run by hand:
#   bench/startup.sh [path/to/tamberlyn]
# Starts the application in a temporary home and support folder with no agents, reports the
# time until its agent socket accepts connections, its CPU use over the next 10 s of idling,
# and how it ends on SIGTERM. Prints numbers; asserts nothing.
set -u

app=${1:-${TAMBERLYN_APP:-build/bin/tamberlyn}}
if [ ! -x "$app" ]; then
  echo "no application at $app (pass its path or set TAMBERLYN_APP)" >&2
  exit 2
fi

root=$(mktemp -d /tmp/tamberlyn-bench-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache"
socket="$root/support/zizodu.sock"
ticks=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }

start=$(now_ms)
env HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
  XDG_CACHE_HOME="$root/cache" TAMBERLYN_SUPPORT_DIR="$root/support" \
  QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" "$app" >"$root/log" 2>&1 &
pid=$!

# Start-up ends when the socket exists: the application binds and listens in one step, so
# from then on the bridge can connect.
ready=""
while kill -0 "$pid" 2>/dev/null; do
  if [ -S "$socket" ]; then
    ready=$(now_ms)
    break
  fi
  if [ $(( $(now_ms) - start )) -gt 20000 ]; then break; fi
  sleep 0.005
done
if [ -z "$ready" ]; then
  echo "the application did not open its socket within 20 s" >&2
  cat "$root/log" >&2
  kill -TERM "$pid" 2>/dev/null
  exit 1
fi
echo "start-up: $(( ready - start )) ms until the socket exists"

# The first round of hook installation and the shell probe run just after start-up; let them
# finish before measuring the idle state.
sleep 2
cpu() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
before=$(cpu)
sleep 10
after=$(cpu)
used=$(( after - before ))
echo "idle CPU over 10 s: $used ticks ($(awk -v t="$used" -v hz="$ticks" 'BEGIN { printf "%.2f", 100 * t / hz / 10 }')% of one core)"
echo "resident memory: $(awk '/VmRSS/ { print $2 " " $3 }' "/proc/$pid/status")"

kill -TERM "$pid"
wait "$pid"
status=$?
echo "exit status on SIGTERM: $status"
if [ -e "$socket" ]; then echo "socket left behind: $socket"; else echo "socket removed"; fi

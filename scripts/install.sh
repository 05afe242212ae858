#!/usr/bin/env bash
# `make install`: installs the programs of a build folder under a prefix, then makes the
# installed copy the one the agents' hooks and the login item start.
#   scripts/install.sh BUILD PREFIX [USER]
# USER is the one root installs for (`sudo make install`): whatever the install wrote into
# BUILD goes back to BUILD's owner, and the bridge link and login item switched are USER's.
set -euo pipefail
build=$(cd "$1" && pwd -P)
prefix=$2
user=${3:-}

cmake --install "$build" --prefix "$prefix"

# CMake writes its install_manifest.txt into the build folder: as root, that file (and anything
# else made there) would stop the owner's next `make install` or rebuild.
owner=$(stat -c %u:%g "$build")
if [[ $(id -u) -eq 0 && ${owner%%:*} -ne 0 ]]; then
  find "$build" -xdev -uid 0 -exec chown -h "$owner" {} +
fi

# The installed copy takes the bridge link and an enabled login item over from a copy in a
# build folder, here and now: a Tamberlyn started from the checkout may still be running, and
# the checkout may move.
as_user=()
if [[ -n "$user" && $(id -u) -eq 0 ]]; then as_user=(runuser -u "$user" --); fi
installed="$prefix/bin/tamberlyn"
"${as_user[@]}" "$installed" --take-over

echo
echo "Tamberlyn is installed under $prefix: the agents' hooks, and the login item when it is"
echo "on, now start the installed copy."
running=""
for exe in /proc/[0-9]*/exe; do
  case $(readlink "$exe" 2>/dev/null) in
    "$build/bin/tamberlyn" | "$build/bin/tamberlyn (deleted)") running=yes ;;
  esac
done
if [[ -n "$running" ]]; then
  echo "The Tamberlyn started from $build is still running: quit it (\"Quit Tamberlyn\"),"
  echo "then start the installed one from your application menu, or with \"$installed\"."
else
  echo "Start it from your application menu, or with \"$installed\"."
fi

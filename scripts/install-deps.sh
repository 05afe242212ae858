#!/usr/bin/env bash
# Installs the Debian packages named in the given lists (scripts/packages-*.txt) that are not
# installed yet. Runs apt-get through sudo when not root; does nothing when all are present.
set -euo pipefail
(( $# > 0 )) || { echo "usage: $0 LIST..." >&2; exit 2; }
mapfile -t wanted < <(grep -h -v -E '^\s*(#|$)' "$@" | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing ${#missing[@]} packages (and what they depend on): ${missing[*]}" >&2
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

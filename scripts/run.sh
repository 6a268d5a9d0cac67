#!/usr/bin/env bash
# Starts the built app on the default vault: in a window where there is a display, else in
# browser mode, which prints the loopback address to open.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$root" && realpath -m "${1:-build}")"
# The web engine's sandbox cannot run as root.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$build/host/tamble"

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
# Register the app as the handler of tamble: links (the sign-in callback) with the desktop,
# once per build location.
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/tamble.desktop"
launcher="$build/host/tamble"
if [ "$(id -u)" -eq 0 ]; then
  launcher="env QTWEBENGINE_DISABLE_SANDBOX=1 $launcher"
fi
wanted="[Desktop Entry]
Type=Application
Name=tamble
Comment=A local-first notebook for everything ongoing
Exec=$launcher %u
Terminal=false
Categories=Office;
MimeType=x-scheme-handler/tamble;"
if [ ! -f "$entry" ] || [ "$(cat "$entry")" != "$wanted" ]; then
  mkdir -p "$apps"
  printf '%s\n' "$wanted" > "$entry"
  xdg-mime default tamble.desktop x-scheme-handler/tamble 2>/dev/null || true
fi

exec "$build/host/tamble" "$@"

#!/usr/bin/env bash
# Installs what the build, the app and the tests need on a Debian 12 machine.
# Idempotent: packages already present are not asked for again, and npm ci
# runs only when a lockfile is newer than the installed tree.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
  qt6-webchannel-dev qt6-websockets-dev libqt6webenginecore6-bin
  libqt6opengl6-dev libgl-dev libxkbcommon-dev
  libicu-dev libfyaml-dev nlohmann-json3-dev libsqlite3-dev zlib1g-dev
  libsodium-dev libzip-dev
  # zip and unzip: the export round trip checks archives with unzip -t, and its benchmark times zip -r.
  zip unzip
  libgtest-dev libgmock-dev libbenchmark-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev libmd4c-dev clang libclang-rt-14-dev
  xvfb xauth xdg-utils dbus-x11 fonts-dejavu-core fonts-noto-color-emoji x11-utils xdotool openbox wmctrl
  chromium
  nodejs
  # An independent calendar the calendar's tests compare month grids and repeats with.
  python3 python3-dateutil
  # An independent spreadsheet the sheet formulas are compared with (its ssconvert, run headless).
  gnumeric
  # Markdown written by others, for the round-trip check over real documents (tests/corpus).
  # Not nodejs-doc: it conflicts with the Node.js package the machine has, and removes it.
  docker-doc anarchism libjs-bootstrap5-doc iredis
)

missing=()
for pkg in "${packages[@]}"; do
  if [ "$pkg" = nodejs ] && command -v node >/dev/null 2>&1; then
    continue
  fi
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  if [ "$status" != "install ok installed" ]; then
    missing+=("$pkg")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm trees: installed from the committed lockfiles, again only when a lockfile changed. The
# event-text fixtures hold an independent English date reader the event line reader is compared with.
for dir in web tests/e2e tests/fixtures/event_text; do
  if [ -f "$root/$dir/package-lock.json" ]; then
    stamp="$root/$dir/node_modules/.tamble-lock-stamp"
    if [ ! -f "$stamp" ] || [ "$root/$dir/package-lock.json" -nt "$stamp" ]; then
      echo "bootstrap: npm ci in $dir"
      (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
      touch "$stamp"
    fi
  fi
done

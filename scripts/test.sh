#!/usr/bin/env bash
# Runs every test against an already built tree: formatting and lint, C++ (CTest), the
# interface's unit tests (Vitest) and the end-to-end tests against the real app under Xvfb.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$root" && realpath -m "${1:-build}")"

echo "== formatting and lint"
"$root/scripts/check_style.sh"

echo "== C++ tests"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

echo "== interface unit tests"
(cd "$root/web" && npx vitest run)

echo "== end-to-end tests"
export TAMBLE_BUILD_DIR="$build"
(cd "$root/tests/e2e" && xvfb-run -a -s "-screen 0 1920x1080x24" npm test)

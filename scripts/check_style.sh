#!/usr/bin/env bash
# Formatting and lint, checked like any other test: clang-format over the C and C++ sources,
# Prettier and ESLint over the interface. Fix with `clang-format -i FILE` and, in web/,
# `npx prettier --write .` and `npx eslint --fix .`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(find cli core host tests bench \( -path '*/node_modules' -o -path tests/fixtures \) -prune -o \
  -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) -print0)
if [ "${#unformatted[@]}" -gt 0 ]; then
  echo "not formatted as .clang-format says (clang-format -i fixes them):" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  exit 1
fi

cd web
npx prettier --check --log-level warn .
npx eslint --max-warnings 0 .

#!/usr/bin/env bash
# Gathers the Markdown that this machine's installed packages ship (documentation, READMEs and
# change logs of Debian packages, and of the npm packages the project installs) into a folder, so
# that the notebook can be tried on text nobody here wrote. Files are copied under a folder per
# source, keeping their relative paths so that links between them still resolve; a text seen
# before is skipped, and so are files over 2 MB. Prints how many files were gathered.
#
#   gather_markdown.sh OUT_DIR [ROOT...]
set -euo pipefail
out="${1:?usage: gather_markdown.sh OUT_DIR [ROOT...]}"
shift
here="$(cd "$(dirname "$0")/../.." && pwd)"
roots=("$@")
if [ "${#roots[@]}" -eq 0 ]; then
  roots=(/usr/share /usr/lib /usr/include /usr/src /usr/local /opt "$here/web/node_modules" "$here/tests/e2e/node_modules")
fi
mkdir -p "$out"
declare -A seen=()
count=0
for root in "${roots[@]}"; do
  [ -d "$root" ] || continue
  case "$root" in
    "$here"/*) tag="npm-$(basename "$(dirname "$root")")" ;;
    *) tag="$(printf '%s' "$root" | sed 's|^/||; s|/|-|g')" ;;
  esac
  while IFS= read -r -d '' file; do
    rel="${file#"$root"/}"
    case "$file" in
      *.gz) text="$(gzip -dc -- "$file" 2>/dev/null || true)"; rel="${rel%.gz}" ;;
      *) text="$(cat -- "$file" 2>/dev/null || true)" ;;
    esac
    [ -n "$text" ] || continue
    [ "${#text}" -le 2000000 ] || continue
    sum="$(printf '%s' "$text" | md5sum | cut -d' ' -f1)"
    [ -z "${seen[$sum]+x}" ] || continue
    seen[$sum]=1
    case "$rel" in *.md) ;; *) rel="${rel%.*}.md" ;; esac
    mkdir -p "$out/$tag/$(dirname "$rel")"
    if [[ "$file" == *.gz ]]; then gzip -dc -- "$file" > "$out/$tag/$rel"; else cp -- "$file" "$out/$tag/$rel"; fi
    count=$((count + 1))
  done < <(find "$root" -type f \
             \( -name '*.md' -o -name '*.md.gz' -o -name '*.markdown' \) -print0 2>/dev/null | sort -z)
done
echo "$count"

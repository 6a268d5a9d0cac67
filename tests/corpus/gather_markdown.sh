#!/usr/bin/env bash
# Gathers the Markdown that this machine's installed packages ship (documentation, READMEs and
# change logs of Debian packages, and of the npm packages the project installs) into a folder, so
# that the notebook can be tried on text nobody here wrote. Files are copied under a folder per
# source, keeping their relative paths so that links between them still resolve; compressed ones
# are unpacked; a text seen before is skipped, and so are empty files and files over 2 MB. Prints
# how many files were gathered.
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
list="$(mktemp)"
trap 'rm -f "$list"' EXIT

# One line per file: checksum of its text, source tag, path relative to its root, path.
for root in "${roots[@]}"; do
  [ -d "$root" ] || continue
  case "$root" in
    "$here"/*) tag="npm-$(basename "$(dirname "$root")")" ;;
    *) tag="$(printf '%s' "$root" | sed 's|^/||; s|/|-|g')" ;;
  esac
  while IFS= read -r file; do
    case "$file" in
      *.gz) sum="$(gzip -dc -- "$file" 2>/dev/null | md5sum | cut -d' ' -f1)" ;;
      *) continue ;;
    esac
    printf '%s\t%s\t%s\t%s\n' "$sum" "$tag" "${file#"$root"/}" "$file" >> "$list"
  done < <(find "$root" -type f -name '*.md.gz' -size +0 -size -2M 2>/dev/null | grep -v $'\t' | sort)
  find "$root" -type f \( -name '*.md' -o -name '*.markdown' \) -size +0 -size -2M -print0 2>/dev/null |
    sort -z | xargs -0 -r md5sum 2>/dev/null |
    while IFS= read -r line; do
      sum="${line%% *}"
      file="${line#*  }"
      case "$file" in *$'\t'*) continue ;; esac
      printf '%s\t%s\t%s\t%s\n' "$sum" "$tag" "${file#"$root"/}" "$file"
    done >> "$list"
done

count=0
declare -A seen=()
while IFS=$'\t' read -r sum tag rel file; do
  [ -z "${seen[$sum]+x}" ] || continue
  seen[$sum]=1
  rel="${rel%.gz}"
  case "$rel" in *.md) ;; *) rel="${rel%.*}.md" ;; esac
  mkdir -p "$out/$tag/$(dirname "$rel")"
  case "$file" in
    *.gz) gzip -dc -- "$file" > "$out/$tag/$rel" ;;
    *) cp -- "$file" "$out/$tag/$rel" ;;
  esac
  count=$((count + 1))
done < "$list"
echo "$count"

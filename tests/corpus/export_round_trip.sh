#!/usr/bin/env bash
# Exports a vault as a zip archive and opens what it unpacks to as a vault: the archive passes
# `unzip -t`, every note file comes back byte for byte at its path, no note file is added, and
# the scan of the unpacked folder finds the same notes, entries, media, placements and links as
# the scan of the original. The vault is copied first, since opening it writes ids into it.
#
#   export_round_trip.sh TAMBLE_CLI VAULT_DIR      a vault folder
#   export_round_trip.sh TAMBLE_CLI --corpus       the Markdown this machine's packages ship
set -euo pipefail
cli="${1:?usage: export_round_trip.sh TAMBLE_CLI VAULT_DIR|--corpus}"
source_vault="${2:?usage: export_round_trip.sh TAMBLE_CLI VAULT_DIR|--corpus}"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/vault"
if [ "$source_vault" = --corpus ]; then
  files="$("$here/gather_markdown.sh" "$work/vault")"
  echo "export round trip: $files Markdown file(s) gathered"
else
  cp -R "$source_vault/." "$work/vault/"
fi
"$cli" vault scan "$work/vault" > /dev/null 2> "$work/open.log"

"$cli" export "$work/vault" "$work/vault.zip" 2> "$work/export.log"
unzip -tq "$work/vault.zip"
mkdir "$work/unpacked"
unzip -q "$work/vault.zip" -d "$work/unpacked"

"$cli" vault scan "$work/vault" --json > "$work/before.json" 2> /dev/null
# The note files are those the scan read as notes, by the index it reports.
python3 -c 'import json, sys; print("\n".join(sorted(json.load(open(sys.argv[1]))["index"].values())))' \
  "$work/before.json" > "$work/before.txt"
(cd "$work/unpacked" && find . -path ./.tamble -prune -o -type f -name '*.md' -print | sed 's|^\./||' | sort) \
  > "$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt"; then
  echo "export round trip: the note files differ" >&2
  exit 1
fi
changed=0
while IFS= read -r file; do
  if ! cmp -s "$work/vault/$file" "$work/unpacked/$file"; then
    echo "changed: $file" >&2
    diff -u "$work/vault/$file" "$work/unpacked/$file" | head -20 >&2 || true
    changed=$((changed + 1))
  fi
done < "$work/before.txt"
if [ "$changed" -ne 0 ]; then
  echo "export round trip: $changed note file(s) changed" >&2
  exit 1
fi

"$cli" vault scan "$work/unpacked" --json > "$work/after.json" 2> /dev/null
python3 "$here/compare_scans.py" "$work/before.json" "$work/after.json" "$work/vault"
echo "export round trip: $(wc -l < "$work/before.txt") note file(s) byte for byte, the same records"

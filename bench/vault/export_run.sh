#!/usr/bin/env bash
# The export benchmark. Generates a vault of 10,000 notes (about 50 MB) into a temporary folder,
# lets a first `tamble-cli vault scan` write the ids its files lack, then measures
# `tamble-cli export` of the whole vault against `zip -r` of the same folder, and the scan alone
# (which the export runs first, as it opens the vault), with warm caches and interleaved round by
# round. Prints the medians and the ratios; the goal is an export within 2x of zip.
#
#   bench/vault/export_run.sh [BUILD_DIR] [ROUNDS]        (NOTES, MEGABYTES and SEED change the vault)
set -euo pipefail

build="$(realpath "${1:-build}")"
rounds="${2:-5}"
cli="$build/cli/tamble-cli"
tools="$build/bench/vault"
for tool in "$cli" "$tools/tamble_vault_generate" "$tools/tamble_run_measured"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool: build it first (ninja -C $build bench_vault_export)" >&2
    exit 1
  fi
done
if ! command -v zip >/dev/null; then
  echo "zip is not installed (scripts/bootstrap.sh installs it)" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tamble-export-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
vault="$work/vault"
"$tools/tamble_vault_generate" "$vault" --notes "${NOTES:-10000}" --megabytes "${MEGABYTES:-50}" --seed "${SEED:-1}"
"$cli" vault scan "$vault" >/dev/null 2>&1
files="$(find "$vault" -type f | wc -l)"
vault_bytes="$(find "$vault" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')"

# Runs one contender, measured alone: sets `seconds`. A failed run ends the benchmark. zip adds to
# an archive that is there, so every run starts without one.
measure() {
  local name="$1" status line kilobytes
  shift
  rm -f "$work/$name.zip"
  line="$("$tools/tamble_run_measured" "$work/$name.out" "$@" 2>"$work/$name.err")"
  read -r seconds kilobytes status <<<"$line"
  if [ "$status" != 0 ]; then
    echo "$name ended with status $status:" >&2
    cat "$work/$name.out" "$work/$name.err" >&2
    exit 1
  fi
}

find "$vault" -type f -exec cat {} + >/dev/null
contenders=(export zip scan)
declare -A command=(
  [export]="$cli export $vault $work/export.zip"
  [zip]="zip -qr $work/zip.zip $vault"
  [scan]="$cli vault scan $vault"
)
declare -A times=()
for contender in "${contenders[@]}"; do
  # shellcheck disable=SC2086 # the command lines hold no spaces but their separators
  measure "$contender" ${command[$contender]}
done
for ((round = 1; round <= rounds; round++)); do
  for contender in "${contenders[@]}"; do
    # shellcheck disable=SC2086
    measure "$contender" ${command[$contender]}
    times[$contender]+="$seconds "
  done
done
unzip -tq "$work/export.zip" >/dev/null

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
export_s="$(median <<<"${times[export]}")"
zip_s="$(median <<<"${times[zip]}")"
scan_s="$(median <<<"${times[scan]}")"
echo "vault: $files files, $vault_bytes bytes; archives: export $(stat -c %s "$work/export.zip") bytes, zip $(stat -c %s "$work/zip.zip") bytes"
awk -v e="$export_s" -v z="$zip_s" -v s="$scan_s" -v r="$rounds" 'BEGIN {
  printf "median of %d rounds: tamble-cli export %.3f s, zip -r %.3f s, vault scan %.3f s\n", r, e, z, s
  printf "export / zip: %.2fx (goal <= 2x); export without its open / zip: %.2fx\n", e / z, (e - s) / z
}'

#!/usr/bin/env bash
# The vault scan benchmark. Generates a vault of 10,000 notes (about 50 MB) into a temporary
# folder, lets a first `tamble-cli vault scan` write the ids its files lack, then measures the
# second scan against two peers reading and parsing the same note files (md4c, cmark-gfm), all with
# warm caches and interleaved round by round, and the scan's peak memory against the vault's size.
#
#   bench/vault/run.sh [BUILD_DIR] [ROUNDS]        (NOTES, MEGABYTES and SEED change the vault)
set -euo pipefail

build="$(realpath "${1:-build}")"
rounds="${2:-5}"
cli="$build/cli/tamble-cli"
tools="$build/bench/vault"
for tool in "$cli" "$tools/tamble_vault_generate" "$tools/tamble_run_measured" "$tools/tamble_vault_md4c" \
            "$tools/tamble_vault_cmark_gfm"; do
  if [ ! -x "$tool" ]; then
    echo "missing $tool: build it first (ninja -C $build bench_vault)" >&2
    exit 1
  fi
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tamble-vault-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
vault="$work/vault"
"$tools/tamble_vault_generate" "$vault" --notes "${NOTES:-10000}" --megabytes "${MEGABYTES:-50}" --seed "${SEED:-1}"
vault_bytes="$(find "$vault" -type f -printf '%s\n' | awk '{ total += $1 } END { print total }')"
vault_disk_kb="$(du -sk "$vault" | cut -f1)"

# Runs one contender, measured alone: sets `seconds` and `kilobytes` (its peak memory); its output
# and log go to files named after it. A failed run ends the benchmark.
measure() {
  local name="$1" status line
  shift
  line="$("$tools/tamble_run_measured" "$work/$name.out" "$@" 2>"$work/$name.err")"
  read -r seconds kilobytes status <<<"$line"
  if [ "$status" != 0 ]; then
    echo "$name ended with status $status:" >&2
    cat "$work/$name.out" "$work/$name.err" >&2
    exit 1
  fi
}

echo "== first scan (writes the ids the files lack)"
measure first-scan "$cli" vault scan "$vault"
sed 's/^/   /' "$work/first-scan.out"

# Warm the page cache and each program once, then measure in interleaved rounds so that a busy
# neighbour on the machine slows all three alike.
find "$vault" -type f -exec cat {} + >/dev/null
contenders=(scan md4c cmark-gfm)
declare -A command=(
  [scan]="$cli vault scan $vault"
  [md4c]="$tools/tamble_vault_md4c $vault"
  [cmark-gfm]="$tools/tamble_vault_cmark_gfm $vault"
)
declare -A times=()
peak_kb=0
for contender in "${contenders[@]}"; do
  # shellcheck disable=SC2086 # the command lines hold no spaces but their separators
  measure "$contender" ${command[$contender]}
done
for ((round = 1; round <= rounds; round++)); do
  for contender in "${contenders[@]}"; do
    # shellcheck disable=SC2086
    measure "$contender" ${command[$contender]}
    times[$contender]+="$seconds "
    if [ "$contender" = scan ] && [ "$kilobytes" -gt "$peak_kb" ]; then
      peak_kb="$kilobytes"
    fi
  done
done

echo "== second scan (ids already written)"
sed 's/^/   /' "$work/scan.out"

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
scan_s="$(median <<<"${times[scan]}")"
md4c_s="$(median <<<"${times[md4c]}")"
cmark_s="$(median <<<"${times[cmark-gfm]}")"

echo "== vault scan benchmark, median of $rounds runs each"
awk -v scan="$scan_s" -v md4c="$md4c_s" -v cmark="$cmark_s" -v peak="$peak_kb" \
    -v bytes="$vault_bytes" -v disk="$vault_disk_kb" -v files="$(grep -o '^md4c: [0-9]*' "$work/md4c.out" | cut -d' ' -f2)" '
BEGIN {
  mb = bytes / 1e6
  printf "vault: %d note files, %.1f MB of files (%.1f MB on disk)\n", files, mb, disk * 1024 / 1e6
  printf "%-22s %8.3f s  %7.1f MB/s\n", "tamble-cli vault scan", scan, mb / scan
  printf "%-22s %8.3f s  %7.1f MB/s\n", "md4c read+parse", md4c, mb / md4c
  printf "%-22s %8.3f s  %7.1f MB/s\n", "cmark-gfm read+parse", cmark, mb / cmark
  printf "scan / md4c:       %5.2fx   goal <= 4x (stretch 2x)\n", scan / md4c
  printf "scan / cmark-gfm:  %5.2fx   goal <= 1x\n", scan / cmark
  printf "scan peak memory:  %.1f MB = %.2fx the vault   goal < 3x\n", peak * 1024 / 1e6, peak * 1024 / bytes
}'

#!/usr/bin/env bash
# Opens the Markdown this machine's packages ship as a vault and checks that the notebook keeps
# every byte a person wrote: re-saving each note unedited changes nothing (beyond the id the open
# writes), and typing one word at the end of a note's last paragraph changes nothing but that
# insertion. Prints the counts; fails on any changed file, or when fewer files than MIN_FILES
# could be gathered.
#
#   markdown_corpus.sh TAMBLE_CLI [MIN_FILES]
set -euo pipefail
cli="${1:?usage: markdown_corpus.sh TAMBLE_CLI [MIN_FILES]}"
min="${2:-1000}"
here="$(cd "$(dirname "$0")" && pwd)"
vault="$(mktemp -d)"
trap 'rm -rf "$vault"' EXIT

files="$("$here/gather_markdown.sh" "$vault")"
echo "corpus: $files Markdown file(s) gathered"
"$cli" vault scan "$vault" > /dev/null 2>&1
report="$("$cli" vault check "$vault" --edit EDITED 2> /dev/null)"
# Every file that would change, with its diff, so a failure shows what went wrong.
printf '%s\n' "$report" | awk '/^(would change|edit spread): /{show=1} /^(unchanged|not written): /{show=0} show'
unedited="$(printf '%s\n' "$report" | grep -E '^[0-9]+ of [0-9]+ note file\(s\) would change when saved unedited$')"
edited="$(printf '%s\n' "$report" | grep -E '^[0-9]+ of [0-9]+ one-word edit\(s\) changed more than the word$')"
echo "corpus: $unedited"
echo "corpus: $edited"
status=0
if [ "$files" -lt "$min" ]; then
  echo "corpus: only $files file(s) gathered, fewer than $min" >&2
  status=1
fi
case "$unedited" in 0\ of\ *) ;; *) status=1 ;; esac
case "$edited" in 0\ of\ *) ;; *) status=1 ;; esac
exit "$status"

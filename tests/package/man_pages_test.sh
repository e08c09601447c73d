#!/usr/bin/env bash
# The man pages render without a warning, and say what the programs' own
# help says: every command line, meaning and example of `nuvik help`, and
# every option of `nuvik-irc --help`.
# Usage: man_pages_test.sh DOCS_DIR NUVIK [NUVIK_IRC]
# Exit 77 (skipped) when man is not installed.
set -euo pipefail
docs=$1 nuvik=$2 nuvik_irc=${3:-}
command -v man >/dev/null || { echo "skipped: man is not installed"; exit 77; }

fail=0
# A page as text, one space between words, long lines kept whole.
render() { LC_ALL=C.UTF-8 MANWIDTH=1000 man -E UTF-8 -l "$1" 2>/dev/null | tr -s ' \t' '  '; }

for page in "$docs/nuvik.1" "$docs/nuvik-irc.1"; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then echo "FAIL: $page renders with warnings:"; echo "$warnings"; fail=1; fi
done

page=$(render "$docs/nuvik.1")
checked=0
while IFS= read -r line; do
  line=$(printf '%s' "$line" | tr -s ' ' ' ' | sed 's/^ //')
  [ -n "$line" ] || continue
  checked=$((checked + 1))
  if ! grep -qF -- "$line" <<<"$page"; then echo "FAIL: nuvik(1) lacks: $line"; fail=1; fi
done < <("$nuvik" help | sed -n '/^nuvik log:/,$p' | grep -v '^nuvik [a-z]*: \|^Usage: ')
# Five groups, and a usage line, a meaning and an example for each command.
[ "$checked" -gt 100 ] || { echo "FAIL: only $checked lines of the help were compared"; fail=1; }

if [ -n "$nuvik_irc" ]; then
  page=$(render "$docs/nuvik-irc.1")
  for option in $("$nuvik_irc" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    if ! grep -qF -- "$option" <<<"$page"; then echo "FAIL: nuvik-irc(1) lacks $option"; fail=1; fi
  done
fi

[ "$fail" = 0 ] && echo "ok: both pages render cleanly and agree with the help ($checked lines)"
exit "$fail"

#!/usr/bin/env bash
# Brings a copy of a translation up to date with the program's texts, as
# `cmake --build build --target update_translations` would, and fails on every text it leaves
# unfinished: a text of the program that shows in English under that language.
# Usage: unfinished.sh <lupdate> <source folder> <.ts file>
set -euo pipefail
lupdate=$1
source=$2
ts=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/copy.ts"
(cd "$source" && "$lupdate" -locations none -no-obsolete src -ts "$work/copy.ts") > "$work/lupdate.log" 2>&1 ||
  { cat "$work/lupdate.log" >&2; echo "FAIL: lupdate failed" >&2; exit 1; }

# Each unfinished message with its context, one a line.
unfinished=$(awk '
  /<name>/ { context = $0; gsub(/.*<name>|<\/name>.*/, "", context) }
  /<source>/ { text = $0; gsub(/.*<source>|<\/source>.*/, "", text) }
  /type="unfinished"/ { print context ": " text }
' "$work/copy.ts")
if [ -n "$unfinished" ]; then
  echo "FAIL: $(wc -l <<< "$unfinished") text(s) of the program are not translated in $(basename "$ts"):" >&2
  echo "$unfinished" >&2
  exit 1
fi
echo "every text is translated in $(basename "$ts") ($(grep -c '<source>' "$work/copy.ts") texts)"

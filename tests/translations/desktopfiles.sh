#!/usr/bin/env bash
# What the desktop shows of the program outside its windows speaks German too: the launcher
# entry's names, comment, keywords and actions, the metainfo's summary and description, and a
# German help page with every section of the English one.
# Usage: desktopfiles.sh <source folder> <built metainfo>
set -euo pipefail
source=$1
metainfo=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

entry="$source/data/org.velmora.Aurevant.desktop"
# Every translatable key of a group has its German beside it.
awk '
  /^\[/ { group = $0 }
  /^(Name|GenericName|Comment|Keywords)=/ { key = $0; sub(/=.*/, "", key); want[group "\t" key] = 1 }
  /^(Name|GenericName|Comment|Keywords)\[de\]=./ { key = $0; sub(/\[de\]=.*/, "", key); have[group "\t" key] = 1 }
  END { for (k in want) if (!(k in have)) { split(k, part, "\t"); print part[1] " " part[2] "[de]"; missing = 1 } exit missing }
' "$entry" || fail "the launcher entry lacks the German above"

grep -q '<summary xml:lang="de">.' "$metainfo" || fail "the metainfo has no German summary"
english=$(grep -c '^ *<p>$' "$metainfo")
german=$(grep -c '^ *<p xml:lang="de">$' "$metainfo")
[ "$english" -gt 0 ] && [ "$german" = "$english" ] ||
  fail "the metainfo's description has $english English paragraphs and $german German ones"

help_en="$source/help/aurvox.html"
help_de="$source/help/aurvox.de.html"
[ -f "$help_de" ] || fail "there is no German help page"
grep -q '<html lang="de">' "$help_de" || fail "the German help page does not say it is German"
sections() { grep -o ' id="[^"]*"' "$1"; }
[ "$(sections "$help_en")" = "$(sections "$help_de")" ] ||
  fail "the German help page's sections differ from the English page's: $(diff <(sections "$help_en") <(sections "$help_de") | tr '\n' ' ')"
links() { grep -o 'href="#[^"]*"' "$1"; }
[ "$(links "$help_en")" = "$(links "$help_de")" ] || fail "the German help page's links differ from the English page's"
echo "the launcher entry, the metainfo and the help page speak German"

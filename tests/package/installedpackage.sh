#!/usr/bin/env bash
# Builds the Debian package of a build folder, unpacks it into a temporary root with dpkg-deb and
# starts the installed program there once: it must give its version and name its help page
# inside that root, not in the build folder. Also checks what the package holds and declares.
# Usage: installedpackage.sh <build folder> <version>
set -euo pipefail
build=$1
version=$2
app_id=org.velmora.Aurevant

work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack did not make the package"
fi
deb=$(find "$work/package" -maxdepth 1 -name '*.deb' | head -n 1)
[ -n "$deb" ] || fail "no .deb in $work/package"

# The dependencies come from the program's libraries (dpkg-shlibdeps), not from a hand-made list.
depends=$(dpkg-deb --field "$deb" Depends)
for library in libc6 libqt6core6 libqt6widgets6 libpulse0 libflac; do
  grep -q "$library" <<< "$depends" || fail "Depends lacks $library: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
for file in usr/bin/aurevant usr/share/aurevant/aurvox.html usr/share/aurevant/aurvox.de.html "usr/share/applications/$app_id.desktop" \
  "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  usr/share/man/man1/aurevant.1.gz "usr/share/dbus-1/services/$app_id.service" usr/share/doc/aurevant/copyright \
  usr/share/doc/aurevant/changelog.gz; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
gzip -dc "$root/usr/share/man/man1/aurevant.1.gz" | grep -q '^\.TH AUREVANT 1 ' || fail "the man page does not unpack to one"
# The changelog's newest entry is this version.
changelog_top=$(gzip -dc "$root/usr/share/doc/aurevant/changelog.gz" | head -n 1)
[[ $changelog_top == "aurevant ($version) "* ]] || fail "the changelog's newest entry is '$changelog_top', not $version"

# The program is stripped; its debug symbols are in the debug package, found by its build id.
file -b "$root/usr/bin/aurevant" | grep -q ', stripped' || fail "the installed program is not stripped"
ddeb=$(find "$work/package" -maxdepth 1 -name 'aurevant-dbgsym_*.ddeb' | head -n 1)
[ -n "$ddeb" ] || fail "no debug symbol package beside $(basename "$deb")"
build_id=$(readelf -n "$root/usr/bin/aurevant" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
[ -n "$build_id" ] || fail "the installed program has no build id"
dpkg-deb -x "$ddeb" "$work/symbols"
debug_file="$work/symbols/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug"
[ -f "$debug_file" ] || fail "the debug package has no symbols for build id $build_id"
readelf -S "$debug_file" | grep -q '\.debug_info' || fail "the debug file holds no debug information"
[ "$(dpkg-deb --field "$ddeb" Depends)" = "aurevant (= $version)" ] || fail "the debug package is not tied to this version"
# Each PNG is as wide as its folder says (the width sits at bytes 16..19 of a PNG, big-endian).
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$png" ] || fail "the package lacks the ${size} px icon"
  width=$(od -An -tu1 -j16 -N4 "$png" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')
  [ "$width" = "$size" ] || fail "the ${size} px icon is $width px wide"
done
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "the installed desktop entry is not valid"
grep -q '^Exec=aurevant --record$' "$root/usr/share/applications/$app_id.desktop" || fail "no Record action"
grep -qx "Name=$app_id" "$root/usr/share/dbus-1/services/$app_id.service" || fail "the bus service file names another name"
grep -qx 'Exec=/usr/bin/aurevant' "$root/usr/share/dbus-1/services/$app_id.service" ||
  fail "the bus service file does not start /usr/bin/aurevant"

# Started from the unpacked root, with no display: it runs, and its help page is the installed one.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
shown=$("$root/usr/bin/aurevant" --version) || fail "the installed program did not start"
[ "$shown" = "Aurevant $version" ] || fail "--version said '$shown', not 'Aurevant $version'"
help_line=$("$root/usr/bin/aurevant" --help | grep '^Help page: ') || fail "--help names no help page"
[ "$help_line" = "Help page: $root/usr/share/aurevant/aurvox.html" ] || fail "the installed program looks for help at '${help_line#Help page: }'"
[ -f "${help_line#Help page: }" ] || fail "the help page the installed program names is not there"
# In German it opens the German page.
german_help=$(LANGUAGE=de LANG=de_DE.UTF-8 LC_ALL='' "$root/usr/bin/aurevant" --help | grep '^Hilfeseite: ') ||
  fail "the German --help names no help page"
[ "$german_help" = "Hilfeseite: $root/usr/share/aurevant/aurvox.de.html" ] || fail "in German the program names '$german_help'"
echo "package $(basename "$deb") installs and starts; Depends: $depends"

#!/usr/bin/env bash
# Builds the Debian package of a build folder, with its debug symbol package, and has Debian's
# lintian check both: no error and no warning.
# Usage: lintian.sh <build folder>
set -euo pipefail
build=$1

work=$(realpath "$(mktemp -d)")
trap 'rm -rf "$work"' EXIT

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack did not make the package" >&2
  exit 1
fi
mapfile -t packages < <(find "$work/package" -maxdepth 1 \( -name '*.deb' -o -name '*.ddeb' \) | sort)
[ ${#packages[@]} -eq 2 ] || { echo "FAIL: expected a package and its debug package: ${packages[*]}" >&2; exit 1; }
# Informational tags are shown, not failed on.
lintian --fail-on error,warning --tag-display-limit 0 "${packages[@]}"
echo "lintian finds no error and no warning in: ${packages[*]##*/}"

#!/usr/bin/env bash
# Takes docs/mainwindow.png: the program on an X server and a sound server of its own, recording a
# tone, at twice the pixel density. Needs a build with the tests (BUILD, default build-tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-tests}
cmake --build "$build" --target aurevant grabwindow

work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  kill "${app:-}" "${tone:-}" "${pulse:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 9 -screen 0 2560x1600x24 -nolisten tcp -br 9>"$work/display" & xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
export DISPLAY=$display XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=detect_leaks=0 DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-level=error --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=speakers rate=48000" & pulse=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

# A first run writes a complete settings file; then WAV into a folder of ours, with VOX on.
mkdir -p "$work/out"
"$build/src/app/aurevant" & app=$!
xdotool search --sync --onlyvisible --name '^Aurevant$' >/dev/null
kill -TERM "$app"; wait "$app" || true
settings=$work/config/Velmora/Aurevant/quorin.xml
sed -i -e 's|<codec index="[0-9]*"|<codec index="2"|' -e "s|<archive dir=\"[^\"]*\"|<archive dir=\"$work/out\"|" \
  -e 's|<vox enabled="0"|<vox enabled="1"|' -e 's|<checkupdates enabled="1"|<checkupdates enabled="0"|' "$settings"
sox -n -r 48000 -c 2 -b 16 -e signed -t raw "$work/tone.raw" synth 30 pinknoise gain -8 tremolo 1.3 60
pacat --playback --raw --format=s16le --rate=48000 --channels=2 --device=speakers "$work/tone.raw" & tone=$!

QT_SCALE_FACTOR=${SCALE:-2} "$build/src/app/aurevant" & app=$!
window=$(xdotool search --sync --onlyvisible --name '^Aurevant$' | head -1)
xdotool windowmove "$window" 64 64
sleep 1
xdotool key ctrl+alt+r
sleep 4.2
eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool getwindowgeometry "$window" >&2
"$build/tests/mainwindow/grabwindow" "$X" "$Y" "${SCALE:-2}" docs/mainwindow.png
echo "docs/mainwindow.png"

#!/usr/bin/env bash
# Measures the program as a user meets it, on an X server and a sound server of its own:
#  - time from start to the main window shown (median of RUNS starts), resident memory after start;
#  - CPU of the whole program over 60 s while only listening (capture on, window shown, nothing
#    written), once with silence and once with music-like sound moving the meter.
# Usage: bench/mainwindow-startup.sh  (BUILD: build folder with src/app/aurevant, default build-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-release}
runs=${RUNS:-11}
seconds=${SECONDS_CPU:-60}
[ -x "$build/src/app/aurevant" ] || { echo "build $build/src/app/aurevant first (scripts/run.sh does)"; exit 1; }
# A desktop has a session bus; without one, every start would spawn dbus-launch to make one.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then exec dbus-run-session -- "$0" "$@"; fi

work=$(mktemp -d)
chmod 700 "$work"
cleanup() {
  kill "${app:-}" "${tone:-}" "${pulse:-}" "${xvfb:-}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp 9>"$work/display" & xvfb=$!
for _ in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
export DISPLAY=$display XDG_RUNTIME_DIR=$work HOME=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb
pulseaudio --daemonize=no --exit-idle-time=-1 -n --log-level=error --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=speakers rate=48000" & pulse=$!
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

starts=() rss=()
for i in $(seq "$runs"); do
  t0=$(now_ms)
  "$build/src/app/aurevant" & app=$!
  until xdotool search --onlyvisible --name '^Aurevant$' >/dev/null 2>&1; do :; done
  t1=$(now_ms)
  sleep 1
  starts+=($(( t1 - t0 )))
  rss+=($(awk '/VmRSS/ {print $2}' "/proc/$app/status"))
  kill -TERM "$app"; wait "$app" || true
done
echo "start to window shown, ms (${runs} runs): ${starts[*]}"
echo "  median: $(printf '%s\n' "${starts[@]}" | median) ms"
echo "resident memory 1 s after start, kB: ${rss[*]}"
echo "  median: $(printf '%s\n' "${rss[@]}" | median) kB"

cpu_percent() {
  local pid=$1 ticks0 ticks1 hz
  hz=$(getconf CLK_TCK)
  ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep "$seconds"
  ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v d=$(( ticks1 - ticks0 )) -v hz="$hz" -v s="$seconds" 'BEGIN {printf "%.2f", 100 * d / hz / s}'
}

"$build/src/app/aurevant" & app=$!
until xdotool search --onlyvisible --name '^Aurevant$' >/dev/null 2>&1; do sleep 0.05; done
sleep 3
echo "CPU while listening to silence over ${seconds} s: $(cpu_percent "$app") % of one core"
sox -n -r 48000 -c 2 -b 16 -e signed -t raw "$work/noise.raw" synth $(( seconds + 10 )) pinknoise gain -8 tremolo 1.3 60
pacat --playback --raw --format=s16le --rate=48000 --channels=2 --device=speakers "$work/noise.raw" & tone=$!
sleep 3
echo "CPU while listening to sound over ${seconds} s: $(cpu_percent "$app") % of one core"
echo "resident memory after listening: $(awk '/VmRSS/ {print $2}' "/proc/$app/status") kB"
kill -TERM "$app"; wait "$app" || true

#!/usr/bin/env bash
# The cost of simply running, side by side in one run against a private PulseAudio (a 48 kHz
# stereo null sink playing pink noise): the program listening with its window shown, then hidden
# (started minimised), each for <seconds>, beside parec reading the same monitor.
#   running-cost.sh <build-dir> [seconds]
set -euo pipefail
build=$1
seconds=${2:-60}

runtime=$(mktemp -d /tmp/aurevant-bench.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime XDG_CONFIG_HOME=$runtime/config
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT

pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
  --load="module-null-sink sink_name=speakers rate=48000" >"$runtime/server.log" 2>&1 &
pids+=($!)
export PULSE_SERVER=unix:$runtime/pulse/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
sox -n -r 48000 -c 2 -b 16 -t raw "$runtime/pink.raw" synth $((3 * seconds + 30)) pinknoise vol 0.5
pacat --device=speakers --format=s16le --rate=48000 --channels=2 --raw "$runtime/pink.raw" &
pids+=($!)

measure() { # label, then the command
  local label=$1
  shift
  /usr/bin/time -v timeout -s TERM "$seconds" "$@" >/dev/null 2>"$runtime/run.time" || true
  local user system
  user=$(awk -F': ' '/User time/ {print $2}' "$runtime/run.time")
  system=$(awk -F': ' '/System time/ {print $2}' "$runtime/run.time")
  awk -v l="$label" -v u="$user" -v s="$system" -v t="$seconds" \
    'BEGIN { printf "%-28s user %5.2f s  system %5.2f s  = %.2f%% of one core\n", l, u, s, 100 * (u + s) / t }'
}

export QT_QPA_PLATFORM=offscreen
measure "listening, window shown" "$build/src/app/aurevant"
config=$runtime/config/Velmora/Aurevant/quorin.xml
if [[ -f $config ]]; then
  sed -i 's/<minstartup enabled="0"/<minstartup enabled="1"/' "$config"
  measure "listening, window hidden" "$build/src/app/aurevant"
fi
measure "parec on the monitor" parec --device=speakers.monitor --format=s16le --rate=48000 --channels=2

#!/usr/bin/env bash
# The cost of simply running, side by side in one run against a private PulseAudio (a 48 kHz
# stereo null sink playing pink noise): the program listening with its window shown, then hidden
# (started minimised; idle, it holds no stream), beside parec reading the same monitor; then the
# program recording MP3 (128 kbit/s, hidden) beside parec piped into lame at the same settings;
# hidden and waiting for sound (its threshold above the noise), where the capture stays open;
# last, recording MP3 hidden from the other sources: the noise player alone (one application) and
# the output mixed with an input (the output's own monitor as the default input). Each is measured over <seconds> once
# it has run for <settle> seconds, so that the start-up is not counted: the CPU time of all its
# threads (the scheduler's own count, in nanoseconds) as a share of one core.
#   running-cost.sh <build-dir> [seconds] [settle]
set -euo pipefail
build=$1
seconds=${2:-60}
settle=${3:-5}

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
sox -n -r 48000 -c 2 -b 16 -t raw "$runtime/pink.raw" synth $((6 * (seconds + settle) + 60)) pinknoise vol 0.5
pacat --device=speakers --format=s16le --rate=48000 --channels=2 --raw --client-name=Player "$runtime/pink.raw" &
pids+=($!)

# CPU nanoseconds of all threads of the given processes so far.
cpuNanoseconds() {
  local total=0 pid task ns rest
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*/schedstat; do
      read -r ns rest <"$task" 2>/dev/null || continue
      total=$((total + ns))
    done
  done
  echo "$total"
}

# label, then the command; the command runs for settle + seconds and is then ended with TERM.
# With `starting` set, that command is run once the program has settled (and before counting).
measure() {
  local label=$1
  shift
  "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle"
  if [[ -n ${starting:-} ]]; then
    $starting >/dev/null 2>&1
    sleep 1
  fi
  local before
  before=$(cpuNanoseconds "$pid")
  sleep "$seconds"
  local after
  after=$(cpuNanoseconds "$pid")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  awk -v l="$label" -v ns=$((after - before)) -v t="$seconds" \
    'BEGIN { printf "%-28s %7.3f s of CPU = %.2f%% of one core\n", l, ns / 1e9, 100 * ns / 1e9 / t }'
}

export QT_QPA_PLATFORM=offscreen
measure "listening, window shown" "$build/src/app/aurevant"
config=$runtime/config/Velmora/Aurevant/quorin.xml
if [[ -f $config ]]; then
  sed -i 's/<minstartup enabled="0"/<minstartup enabled="1"/' "$config"
  measure "listening, window hidden" "$build/src/app/aurevant"
fi
measure "parec on the monitor" parec --device=speakers.monitor --format=s16le --rate=48000 --channels=2

# Recording: the program records MP3 at 128 kbit/s (its default), started from the command line.
if [[ -f $config ]]; then
  starting="$build/src/app/aurevant --record" measure "recording MP3, hidden" "$build/src/app/aurevant"
  rm -f "$runtime"/*.mp3
fi
pipeline() {
  mkfifo "$runtime/pcm"
  parec --device=speakers.monitor --format=s16le --rate=48000 --channels=2 >"$runtime/pcm" &
  local reader=$!
  lame --quiet -r -s 48 --bitwidth 16 --signed --little-endian -b 128 --cbr -m d -q 5 - "$runtime/lame.mp3" \
    <"$runtime/pcm" &
  local encoder=$!
  sleep "$settle"
  local before after
  before=$(cpuNanoseconds "$reader" "$encoder")
  sleep "$seconds"
  after=$(cpuNanoseconds "$reader" "$encoder")
  kill -TERM "$reader" "$encoder" 2>/dev/null || true
  wait "$reader" "$encoder" 2>/dev/null || true
  awk -v l="parec | lame -b 128 -q 5" -v ns=$((after - before)) -v t="$seconds" \
    'BEGIN { printf "%-28s %7.3f s of CPU = %.2f%% of one core\n", l, ns / 1e9, 100 * ns / 1e9 / t }'
}
pipeline

if [[ -f $config ]]; then
  sed -i -E 's/<vox enabled="[^"]*" threshold="[^"]*"/<vox enabled="1" threshold="32767"/' "$config"
  starting="$build/src/app/aurevant --record" measure "waiting for sound, hidden" "$build/src/app/aurevant"
fi

if [[ -f $config ]]; then
  sed -i -E 's/<vox enabled="[^"]*" threshold="[^"]*"/<vox enabled="0" threshold="1635"/' "$config"
  starting="$build/src/app/aurevant --record --source app:Player" measure "recording one application" \
    "$build/src/app/aurevant"
  pactl set-default-source speakers.monitor
  starting="$build/src/app/aurevant --record --source mix" measure "recording output + input" \
    "$build/src/app/aurevant"
  rm -f "$runtime"/*.mp3
fi

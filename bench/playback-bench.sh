#!/usr/bin/env bash
# Runs the playback measurements against a private PulseAudio with a 48 kHz stereo null sink:
#   playback-bench.sh <build-dir> cpu|start [seconds]
# cpu: a 128 kbit/s MP3 played for <seconds> (60) by the player with the refresh and the spectrum
#      running, then by mpg123 to the same sink, CPU from time -v.
# start: median time from Play to the first sample at the sink's monitor.
set -euo pipefail
build=$1
what=$2
seconds=${3:-60}

runtime=$(mktemp -d /tmp/aurevant-bench.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime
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

case $what in
cpu)
  sox -n -r 48000 -c 2 -b 16 "$runtime/pink.wav" synth $((seconds + 5)) pinknoise vol 0.5
  lame --quiet -b 128 "$runtime/pink.wav" "$runtime/pink.mp3"
  /usr/bin/time -v "$build/bench/playback_bench" play "$runtime/pink.mp3" "$seconds" 2>"$runtime/ours.time"
  echo "player with refresh and spectrum, $seconds s:"
  grep -E "User time|System time|Maximum resident" "$runtime/ours.time"
  /usr/bin/time -v timeout -s INT "$seconds" mpg123 -q -o pulse "$runtime/pink.mp3" 2>"$runtime/mpg123.time" || true
  echo "mpg123, $seconds s:"
  grep -E "User time|System time|Maximum resident" "$runtime/mpg123.time"
  ;;
start)
  sox -n -r 48000 -c 2 -b 16 "$runtime/tone.wav" synth 1 sine 440 vol 0.5
  "$build/bench/playback_bench" start "$runtime/tone.wav" "${3:-20}"
  ;;
esac

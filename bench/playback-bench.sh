#!/usr/bin/env bash
# Runs the playback measurements against a private PulseAudio with a 48 kHz stereo null sink:
#   playback-bench.sh <build-dir> cpu|start [seconds]
# cpu: a 128 kbit/s MP3 played for <seconds> (60) by the player with the refresh and the spectrum
#      running, by the playback stream alone (no window, as mpg123 plays) and by mpg123, to the
#      same sink: CPU and wake-ups from time -v, what each of the player's threads spent while
#      playing, and the sound server's CPU during each run (ticks of 10 ms).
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
  server=${pids[0]}
  serverTicks() { awk '{print $14 + $15}' "/proc/$server/stat"; }
  measure() { # <label> <command...>
    local label=$1 before status=0
    shift
    before=$(serverTicks)
    /usr/bin/time -v "$@" >"$runtime/out" 2>"$runtime/time" || status=$?
    echo "$label, $seconds s:"
    # timeout ends mpg123 with 124.
    [[ $status == 0 || $status == 124 ]] || echo "	exit status $status"
    cat "$runtime/out"
    grep -E "User time|System time|Voluntary context|Maximum resident" "$runtime/time"
    echo "	Sound server ticks: $(($(serverTicks) - before))"
  }
  measure "player with refresh and spectrum" "$build/bench/playback_bench" play "$runtime/pink.mp3" "$seconds"
  measure "playback stream alone" "$build/bench/playback_bench" stream "$runtime/pink.mp3" "$seconds"
  measure "mpg123" timeout -s INT "$seconds" mpg123 -q -o pulse "$runtime/pink.mp3"
  ;;
start)
  sox -n -r 48000 -c 2 -b 16 "$runtime/tone.wav" synth 1 sine 440 vol 0.5
  "$build/bench/playback_bench" start "$runtime/tone.wav" "${3:-20}"
  ;;
esac

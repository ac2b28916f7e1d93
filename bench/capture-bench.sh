#!/usr/bin/env bash
# Runs the capture measurements against a private sound server (a 48 kHz stereo null sink):
#   capture-bench.sh <build-dir> cpu|latency|long|threads [pulseaudio|pipewire]
# cpu: the capture path listening for 60 s next to parec reading the same monitor, CPU from time -v.
# latency: median time from an impulse entering the sink to its block. long: ten minutes of frames.
set -euo pipefail
build=$1
what=$2
server=${3:-pulseaudio}

runtime=$(mktemp -d /tmp/aurevant-bench.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime HOME=$runtime
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$runtime"
}
trap cleanup EXIT

if [[ $server == pulseaudio ]]; then
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=speakers rate=48000" >"$runtime/server.log" 2>&1 &
  pids+=($!)
else
  dbus-daemon --session --nofork --address="unix:path=$runtime/bus" >/dev/null 2>&1 &
  pids+=($!)
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus
  pipewire >"$runtime/pw.log" 2>&1 & pids+=($!)
  sleep 0.3
  wireplumber >"$runtime/wp.log" 2>&1 & pids+=($!)
  pipewire-pulse >"$runtime/pp.log" 2>&1 & pids+=($!)
fi
export PULSE_SERVER=unix:$runtime/pulse/native
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
if [[ $server == pipewire ]]; then
  pw-cli create-node adapter '{ factory.name=support.null-audio-sink node.name=speakers media.class=Audio/Sink object.linger=true audio.position=[FL FR] audio.rate=48000 }' >/dev/null
  for _ in $(seq 100); do pactl list short sinks | grep -q speakers && break; sleep 0.1; done
  pactl set-default-sink speakers
fi

case $what in
cpu)
  # A one-second run gives the fixed cost of starting (Qt, three server connections, enumeration).
  for seconds in 1 60; do
    /usr/bin/time -v "$build/bench/capture_bench" listen $seconds 2>"$runtime/ours.time"
    echo "capture path, $seconds s:"
    grep -E "User time|System time|Maximum resident" "$runtime/ours.time"
  done
  # parec as it comes, and with the capture path's 50 ms fragments.
  for latency in "" --latency-msec=50; do
    /usr/bin/time -v timeout -s INT 60 parec $latency --device=speakers.monitor --format=float32le --rate=48000 \
      --channels=2 >/dev/null 2>"$runtime/parec.time" || true
    echo "parec $latency, 60 s:"
    grep -E "User time|System time|Maximum resident" "$runtime/parec.time"
  done
  ;;
latency) "$build/bench/capture_bench" latency 40 ;;
threads)
  # Which thread of the capture path spends the CPU time (clock ticks after 28 s of listening).
  "$build/bench/capture_bench" listen 30 &
  bench=$!
  sleep 28
  for task in /proc/$bench/task/*; do echo "$(cat "$task/comm") $(awk '{print "user", $14, "system", $15}' "$task/stat")"; done
  wait $bench
  ;;
long) "$build/bench/capture_bench" listen 600 ;;
esac

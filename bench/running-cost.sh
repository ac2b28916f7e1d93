#!/usr/bin/env bash
# The cost of simply running, each case measured side by side with an anchor: a plain program
# doing the same work, run at the same time, so that the machine's load weighs on both alike.
# Each of the two runs on a PulseAudio server of its own (a 48 kHz stereo null sink with a pink-noise
# player of its own), so that no stream's latency request changes what the other pays.
#
#   window shown, listening          a bare Qt window repainted every 20 ms (bench/repaint_anchor)
#   recording MP3 / FLAC / Ogg / Opus, hidden (the program's default settings of each format)
#                                    parec | lame -b 128 -m d -q 5, flac -4, oggenc -q 4,
#                                    opusenc --bitrate 96
#   hidden, waiting for sound (VOX threshold above the noise; capture open)     parec
#   idle, hidden, no stream          parec
#   resident memory (VmRSS, Pss) idle and recording MP3                         parec | lame
#
# Each case runs for <settle> seconds first (start-up, the first recording's pool threads), then is
# counted over <seconds>: CPU time of the whole process (its CPU clock: all threads, ended ones
# included; a pipeline's processes summed) as a share of one core, and wake-ups per second (context
# switches of all threads, see processcost.py). Every case is measured <runs> times, the runs
# interleaved. Then, unless CALLGRIND_SECONDS=0, callgrind counts the instructions of the program
# recording MP3 and FLAC and of the anchor's encoder (and parec) for CALLGRIND_SECONDS (30) of audio.
#   running-cost.sh <build-dir> [seconds=60] [settle=20] [runs=3]
set -euo pipefail
build=$(realpath "$1")
seconds=${2:-60}
settle=${3:-20}
runs=${4:-3}
callgrindSeconds=${CALLGRIND_SECONDS:-30}
here=$(dirname "$(realpath "$0")")
program=$build/src/app/aurevant
anchorWindow=$build/bench/repaint_anchor
for tool in "$program" "$anchorWindow"; do
  [[ -x $tool ]] || { echo "missing $tool: cmake --build $build --target aurevant repaint_anchor" >&2; exit 1; }
done
unset DBUS_SESSION_BUS_ADDRESS

work=$(mktemp -d /tmp/aurevant-bench.XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Ends a process with TERM, waiting up to 20 s for it (a recording finishes its file) before KILL.
finish() {
  local pid
  for pid in "$@"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "$@"; do
    for _ in $(seq 200); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

noise=$work/pink.raw
sox -n -r 48000 -c 2 -b 16 -t raw "$noise" synth $((settle + seconds + 60)) pinknoise vol 0.5

# A side: a folder of its own for the runtime files, home, settings and recordings, its server
# and noise player. Sets sideServer and sidePlayer to their process ids.
startSide() {
  local side=$1
  rm -rf "$side"
  mkdir -p "$side"/{run,home,config,out}
  chmod 700 "$side/run"
  env XDG_RUNTIME_DIR="$side/run" HOME="$side/home" pulseaudio --daemonize=no --exit-idle-time=-1 -n \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load="module-null-sink sink_name=speakers rate=48000 channels=2" >"$side/server.log" 2>&1 &
  sideServer=$!
  pids+=("$sideServer")
  for _ in $(seq 100); do inSide "$side" pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  sideEnvironment "$side"
  env "${environment[@]}" pacat --device=speakers --format=s16le --rate=48000 --channels=2 --raw --client-name=Player \
    "$noise" &
  sidePlayer=$!
  pids+=("$sidePlayer")
}

# Runs a command in a side's environment. Started in the background, a function would leave $! the
# id of a subshell, so commands run in the background take the words it prints instead:
# env "${environment[@]}" command &.
sideEnvironment() {
  local side=$1
  environment=(XDG_RUNTIME_DIR="$side/run" HOME="$side/home" XDG_CONFIG_HOME="$side/config"
    PULSE_SERVER="unix:$side/run/pulse/native" QT_QPA_PLATFORM=offscreen)
}
inSide() {
  sideEnvironment "$1"
  shift
  env "${environment[@]}" "$@"
}

# Waits until the program of a side answers on its socket.
awaitProgram() {
  for _ in $(seq 300); do inSide "$1" "$program" --status >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "the program did not answer in $1" >&2
  return 1
}

# The settings the program writes at its first start, taken as they are for every case but for
# what the case sets.
template=$work/quorin.xml
makeTemplate() {
  local side=$work/template
  startSide "$side"
  sideEnvironment "$side"
  env "${environment[@]}" "$program" >"$side/program.log" 2>&1 &
  local pid=$!
  awaitProgram "$side"
  finish "$pid"
  finish "$sidePlayer"
  finish "$sideServer"
  cp "$side/config/Velmora/Aurevant/quorin.xml" "$template"
}

# Writes a side's settings: the template with the given elements' attributes set, as
# element:attribute=value; the recordings go to the side's own folder and the quiet update check,
# which would try the network once, is off.
writeSettings() {
  local side=$1
  shift
  local file=$side/config/Velmora/Aurevant/quorin.xml
  mkdir -p "$(dirname "$file")"
  cp "$template" "$file"
  local setting element attribute value
  for setting in "archive:dir=$side/out" "checkupdates:enabled=0" "$@"; do
    element=${setting%%:*}
    attribute=${setting#*:}
    attribute=${attribute%%=*}
    value=${setting#*=}
    grep -Eq "<$element( [^>]*)? $attribute=\"" "$file" || { echo "no $element $attribute in the settings" >&2; exit 1; }
    sed -i -E "s|(<$element( [^>]*)? $attribute=\")[^\"]*\"|\1$value\"|" "$file"
  done
}

parecArguments=(--device=speakers.monitor --format=s16le --rate=48000 --channels=2 --raw)
# The anchors' encoders, reading raw 48 kHz stereo 16-bit from standard input; the output file last.
declare -A encoders=(
  [mp3]="lame --quiet -r -s 48 --bitwidth 16 --signed --little-endian -b 128 --cbr -m d -q 5 -"
  [flac]="flac --silent -4 --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=48000 -o"
  [ogg]="oggenc --quiet --raw --raw-bits=16 --raw-chan=2 --raw-rate=48000 --raw-endianness=0 -q 4 -o"
  [opus]="opusenc --quiet --raw --raw-bits 16 --raw-rate 48000 --raw-chan 2 --bitrate 96"
)

# Starts an anchor pipeline in a side: parec into the encoder (none: parec alone). Sets anchorPids.
startPipeline() {
  local side=$1 encoder=$2
  if [[ $encoder == none ]]; then
    sideEnvironment "$side"
    env "${environment[@]}" parec "${parecArguments[@]}" >/dev/null &
    anchorPids=$!
    return
  fi
  mkfifo "$side/pcm"
  sideEnvironment "$side"
  env "${environment[@]}" parec "${parecArguments[@]}" >"$side/pcm" &
  local reader=$!
  local output=$side/out/anchor.$encoder
  # shellcheck disable=SC2086 # the encoder's words
  if [[ $encoder == opus ]]; then
    ${encoders[$encoder]} - "$output" <"$side/pcm" &
  elif [[ $encoder == mp3 ]]; then
    ${encoders[$encoder]} "$output" <"$side/pcm" &
  else
    ${encoders[$encoder]} "$output" - <"$side/pcm" &
  fi
  anchorPids="$reader,$!"
}

# One case: label, the program's settings (element:attribute=value ...), then after "--" whether it
# records (record or none) and the anchor (window, or parec's encoder: mp3, flac, ogg, opus, none).
# Prints the table line; with `memoryOf` set, keeps both sides' memory in memory_<memoryOf>.
runCase() {
  local label=$1
  shift
  local settings=()
  while [[ $1 != -- ]]; do settings+=("$1"); shift; done
  local recording=$2 anchor=$3
  local ours=$work/ours theirs=$work/theirs
  startSide "$ours"
  local ourServer=$sideServer ourPlayer=$sidePlayer
  startSide "$theirs"
  local theirServer=$sideServer theirPlayer=$sidePlayer
  writeSettings "$ours" "${settings[@]}"

  sideEnvironment "$ours"
  env "${environment[@]}" "$program" >"$ours/program.log" 2>&1 &
  local programPid=$!
  if [[ $anchor == window ]]; then
    sideEnvironment "$theirs"
    env "${environment[@]}" "$anchorWindow" >/dev/null 2>&1 &
    anchorPids=$!
  else
    startPipeline "$theirs" "$anchor"
  fi
  awaitProgram "$ours"
  if [[ $recording == record ]]; then
    inSide "$ours" "$program" --record >/dev/null
  fi
  sleep "$settle"
  local load figures
  figures=$(/usr/bin/python3 "$here/processcost.py" "$seconds" "$programPid" "$anchorPids")
  load=$(cut -d' ' -f1 /proc/loadavg)
  local programFile=none anchorFile=none file
  for file in "$ours"/out/*; do [[ -f $file ]] && programFile=$(stat -c %s "$file"); done
  finish "$programPid" ${anchorPids//,/ }
  for file in "$theirs"/out/*; do [[ -f $file ]] && anchorFile=$(stat -c %s "$file"); done
  finish "$ourPlayer" "$theirPlayer"
  finish "$ourServer" "$theirServer"
  rm -rf "$ours" "$theirs"

  local ourLine theirLine
  ourLine=$(sed -n 1p <<<"$figures")
  theirLine=$(sed -n 2p <<<"$figures")
  awk -v l="$label" -v r="$run" -v t="$seconds" -v load="$load" -v o="$ourLine" -v a="$theirLine" \
    -v of="$programFile" -v af="$anchorFile" 'BEGIN {
      split(o, p, " "); split(a, q, " ")
      pc = 100 * p[1] / 1e9 / t; qc = 100 * q[1] / 1e9 / t
      pw = p[3] / t; qw = q[3] / t
      printf "%-34s %d %8.3f%% %8.3f%% %7.2f  %8.1f %8.1f %7.2f  %5s", l, r, pc, qc, (qc > 0 ? pc / qc : 0),
        pw, qw, (qw > 0 ? pw / qw : 0), load
      if (of != "none" || af != "none") printf "  (files: %s / %s bytes)", of, af
      printf "\n"
    }'
  if [[ -n ${memoryOf:-} ]]; then
    printf -v "memory_$memoryOf" '%s %s' "$(cut -d' ' -f4,5 <<<"$ourLine")" "$(cut -d' ' -f4,5 <<<"$theirLine")"
  fi
}

memoryLine() {
  local label=$1 ours=$2 theirs=$3
  awk -v l="$label" -v r="$run" -v o="$ours" -v a="$theirs" 'BEGIN {
    split(o, p, " "); split(a, q, " ")
    printf "%-34s %d  VmRSS %7d / %7d kB = %5.2f   Pss %7d / %7d kB = %5.2f\n", l, r, p[1], q[1], p[1] / q[1],
      p[2], q[2], p[2] / q[2]
  }'
}

makeTemplate
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
revision=$(git -C "$source" describe --always --dirty 2>/dev/null || cat "$source/COMMIT" 2>/dev/null || echo unknown)
echo "$program from $source at $revision; $seconds s counted after $settle s, $runs runs"
printf '%-34s %s %9s %9s %7s  %8s %8s %7s  %5s\n' case run "CPU ours" anchor ratio "wake/s" anchor ratio load1
for ((run = 1; run <= runs; run++)); do
  echo "run $run: $(uptime)"
  runCase "window shown, listening" minstartup:enabled=0 -- none window
  memoryOf=mp3 runCase "recording MP3 128, hidden" minstartup:enabled=1 codec:index=0 mp3:bitrate=5 -- record mp3
  runCase "recording FLAC 4, hidden" minstartup:enabled=1 codec:index=3 flac:level=4 -- record flac
  runCase "recording Ogg q4, hidden" minstartup:enabled=1 codec:index=1 ogg:quality=4 -- record ogg
  runCase "recording Opus 96, hidden" minstartup:enabled=1 codec:index=4 opus:bitrate=96 -- record opus
  runCase "waiting for sound, hidden" minstartup:enabled=1 vox:enabled=1 vox:threshold=32767 -- record none
  memoryOf=idle runCase "idle, hidden, no stream" minstartup:enabled=1 -- none none
  # shellcheck disable=SC2154 # set by runCase
  memoryLine "memory idle vs parec | lame" "${memory_idle% * *}" "${memory_mp3#* * }"
  memoryLine "memory recording MP3 vs parec|lame" "${memory_mp3% * *}" "${memory_mp3#* * }"
done

# Instructions, which a busy machine does not change: the program recording (its whole process)
# under callgrind, counted over callgrindSeconds once the recording has run for 10 s, beside parec
# under callgrind over the same stretch and the anchor's encoder under callgrind encoding
# callgrindSeconds of the same noise from a file (its whole run: parec hands over seconds at a time,
# so what the encoder got within a stretch of time would be known only to a second or two).
instructions() {
  grep -E '^(summary|totals):' "$1" | head -1 | awk '{print $2}'
}
callgrindCase() {
  local label=$1 caseSettings=$2 encoder=$3
  local ours=$work/ours theirs=$work/theirs
  startSide "$ours"
  local ourServer=$sideServer ourPlayer=$sidePlayer
  startSide "$theirs"
  local theirServer=$sideServer theirPlayer=$sidePlayer
  # shellcheck disable=SC2086 # the settings' words
  writeSettings "$ours" minstartup:enabled=1 $caseSettings
  sideEnvironment "$ours"
  env "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file="$ours/program.cg" "$program" \
    >"$ours/program.log" 2>&1 &
  local programPid=$!
  sideEnvironment "$theirs"
  env "${environment[@]}" valgrind --tool=callgrind --callgrind-out-file="$theirs/parec.cg" \
    parec "${parecArguments[@]}" >/dev/null 2>"$theirs/parec.log" &
  local reader=$!
  for _ in $(seq 10); do awaitProgram "$ours" && break; done
  inSide "$ours" "$program" --record >/dev/null
  sleep 10
  callgrind_control -z "$programPid" "$reader" >/dev/null 2>&1
  sleep "$callgrindSeconds"
  callgrind_control -d "$programPid" "$reader" >/dev/null 2>&1
  sleep 2
  local ourCount parecCount encoderCount
  ourCount=$(instructions "$(ls -t "$ours"/program.cg* | head -1)")
  parecCount=$(instructions "$(ls -t "$theirs"/parec.cg* | head -1)")
  local programFile=none file
  for file in "$ours"/out/*; do [[ -f $file ]] && programFile=$(stat -c %s "$file"); done
  finish "$programPid" "$reader"
  finish "$ourPlayer" "$theirPlayer"
  finish "$ourServer" "$theirServer"

  local encoderCommand
  read -r -a encoderCommand <<<"${encoders[$encoder]}"
  if [[ $encoder == mp3 ]]; then
    encoderCommand+=("$theirs/out/anchor.mp3")
  else
    encoderCommand+=("$theirs/out/anchor.flac" -)
  fi
  head -c $((callgrindSeconds * 48000 * 4)) "$noise" |
    valgrind --tool=callgrind --callgrind-out-file="$theirs/encoder.cg" "${encoderCommand[@]}" 2>"$theirs/encoder.log"
  encoderCount=$(instructions "$theirs/encoder.cg")
  local anchorFile
  anchorFile=$(stat -c %s "$theirs"/out/anchor.*)
  rm -rf "$ours" "$theirs"
  awk -v l="$label" -v t="$callgrindSeconds" -v o="$ourCount" -v p="$parecCount" -v e="$encoderCount" \
    -v of="$programFile" -v af="$anchorFile" 'BEGIN {
    printf "%-34s ours %7.1f M/s, encoder %7.1f M/s = %5.2f, parec + encoder %7.1f M/s = %5.2f  (files: %s / %s bytes)\n",
      l, o / t / 1e6, e / t / 1e6, o / e, (p + e) / t / 1e6, o / (p + e), of, af
  }'
}
if ((callgrindSeconds > 0)); then
  echo "instructions per second of audio (callgrind, $callgrindSeconds s)"
  callgrindCase "recording MP3 128, hidden" "codec:index=0 mp3:bitrate=5" mp3
  callgrindCase "recording FLAC 4, hidden" "codec:index=3 flac:level=4" flac
fi

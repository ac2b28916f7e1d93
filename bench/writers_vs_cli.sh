#!/usr/bin/env bash
# CPU time of the MP3, Ogg Vorbis, FLAC and Opus writers beside the command-line encoders with the same
# settings, on the same program-like audio (48 kHz stereo pink noise in phrases), in one run.
# The writers get the audio in 100 ms blocks; every encoder reads it as raw PCM from a pipe.
# Usage: bench/writers_vs_cli.sh [minutes of audio, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-60}
seconds=$((minutes * 60))
build=build-bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAUREVANT_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target writerbench >/dev/null
bench="$build/bench/writerbench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CPU seconds (user + system) of one encoder process reading the audio from stdin.
cpu() {
  "$bench" generate "$seconds" | /usr/bin/time -f "%U %S" -o "$work/time" "$@" 2>"$work/log" >/dev/null
  awk '{ printf "%.2f", $1 + $2 }' "$work/time"
}

raw_lame=(-r -s 48 --bitwidth 16 --signed --little-endian)
raw_oggenc=(-r -B 16 -C 2 -R 48000)
raw_flac=(--force-raw-format --endian=little --sign=signed --channels=2 --bps=16 --sample-rate=48000)
raw_opusenc=(--raw --raw-bits 16 --raw-rate 48000 --raw-chan 2 --raw-endianness 0)

printf '%s minutes of 48 kHz stereo program-like audio, CPU seconds (user + system)\n' "$minutes"
mp3=$(cpu "$bench" encode mp3 "$work/w.mp3"); sed 's/^/  /' "$work/log"
lame_default=$(cpu lame --quiet "${raw_lame[@]}" -b 128 --cbr -m d - "$work/c.mp3")
lame_q5=$(cpu lame --quiet "${raw_lame[@]}" -b 128 --cbr -m d -q 5 - "$work/c5.mp3")
ogg=$(cpu "$bench" encode ogg "$work/w.ogg"); sed 's/^/  /' "$work/log"
oggenc=$(cpu oggenc -Q "${raw_oggenc[@]}" -q 4 -o "$work/c.ogg" -)
flac=$(cpu "$bench" encode flac "$work/w.flac"); sed 's/^/  /' "$work/log"
flaccli=$(cpu flac -s -4 "${raw_flac[@]}" -o "$work/c.flac" -)
opus=$(cpu "$bench" encode opus "$work/w.opus"); sed 's/^/  /' "$work/log"
# opusenc's defaults are the writer's settings: VBR, complexity 10, 20 ms frames.
opuscli=$(cpu opusenc --quiet "${raw_opusenc[@]}" --bitrate 96 --vbr - "$work/c.opus")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-10s %8s   %-36s %8s   %s\n' writer "CPU s" "command line" "CPU s" "writer/cli"
printf '%-10s %8s   %-36s %8s   %s\n' MP3 "$mp3" "lame -b 128 --cbr -m d" "$lame_default" "$(ratio "$mp3" "$lame_default")"
printf '%-10s %8s   %-36s %8s   %s\n' "" "" "lame -b 128 --cbr -m d -q 5 (same q)" "$lame_q5" "$(ratio "$mp3" "$lame_q5")"
printf '%-10s %8s   %-36s %8s   %s\n' Ogg "$ogg" "oggenc -q 4" "$oggenc" "$(ratio "$ogg" "$oggenc")"
printf '%-10s %8s   %-36s %8s   %s\n' FLAC "$flac" "flac -4" "$flaccli" "$(ratio "$flac" "$flaccli")"
printf '%-10s %8s   %-36s %8s   %s\n' Opus "$opus" "opusenc --bitrate 96 --vbr" "$opuscli" "$(ratio "$opus" "$opuscli")"
printf 'file sizes (bytes): writer mp3 %s, lame %s; writer ogg %s, oggenc %s; writer flac %s, flac %s;\n' \
  "$(stat -c %s "$work/w.mp3")" "$(stat -c %s "$work/c.mp3")" "$(stat -c %s "$work/w.ogg")" \
  "$(stat -c %s "$work/c.ogg")" "$(stat -c %s "$work/w.flac")" "$(stat -c %s "$work/c.flac")"
printf '  writer opus %s, opusenc %s\n' "$(stat -c %s "$work/w.opus")" "$(stat -c %s "$work/c.opus")"

# The loudness tags' measurement beside each encoder, block by block in the same process.
printf '\nloudness meter (integrated loudness and true peak) beside the writers, thread CPU time\n'
for codec in mp3 ogg flac opus; do
  "$bench" generate "$seconds" | "$bench" encode "$codec" "$work/l.$codec" --loudness 2>&1 >/dev/null \
    | grep 'loudness meter' | sed 's/^/  /'
done

#!/usr/bin/env bash
# How far the peak a player decodes from a lossy file rises above the true peak of the audio that
# was encoded, which is what the ReplayGain peak tag holds. Program-like audio (pink noise in
# phrases), a sine sweep and a square-ish bass are encoded by the writers (MP3 128 kbit/s, Ogg
# Vorbis quality 4) and, with the same libraries, by lame and oggenc at other settings; each is
# decoded by mpg123 or oggdec and measured by sox, 4 times oversampled for the true peak.
# Usage: bench/decoded-peak.sh [build folder with bench/writerbench, default build-bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-bench}
if [ ! -x "$build/bench/writerbench" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAUREVANT_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target writerbench >/dev/null
fi
bench="$build/bench/writerbench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
raw=(-t raw -r 48000 -c 2 -b 16 -e signed-integer)

# Peak in dBFS of a file: the sample peak, or with "true" the peak 4 times oversampled.
peak() {
  local file=$1 kind=${2:-sample}
  if [ "$kind" = true ]; then
    sox "$file" -n rate -v 192k stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'
  else
    sox "$file" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }'
  fi
}

# The sources, 60 s each, peaking near -3 dBFS so that a decoder's 16 bits do not clip an overshoot.
"$bench" generate 60 | sox "${raw[@]}" - "$work/program.wav" gain -n -3
sox -n -r 48000 -c 2 -b 16 "$work/sweep.wav" synth 60 sine 20-20000 gain -n -3
sox -n -r 48000 -c 2 -b 16 "$work/bass.wav" synth 60 square 55 lowpass 6000 gain -n -3

printf '%-8s %-24s %10s %14s %14s\n' source encoder "in TP dB" "out SP - TP" "out TP - TP"
for source in program sweep bass; do
  in="$work/$source.wav"
  in_tp=$(peak "$in" true)
  sox "$in" "${raw[@]}" "$work/$source.raw"
  encode() { # name, then a command that writes $work/out.<ext> from $work/$source.raw
    local name=$1 ext=$2
    shift 2
    "$@" >/dev/null 2>&1
    if [ "$ext" = mp3 ]; then mpg123 -q -w "$work/dec.wav" "$work/out.mp3"; else oggdec -Q -o "$work/dec.wav" "$work/out.ogg"; fi
    local sp tp
    sp=$(peak "$work/dec.wav")
    tp=$(peak "$work/dec.wav" true)
    printf '%-8s %-24s %10s %14s %14s\n' "$source" "$name" "$in_tp" \
      "$(awk -v a="$sp" -v b="$in_tp" 'BEGIN { printf "%+.2f", a - b }')" \
      "$(awk -v a="$tp" -v b="$in_tp" 'BEGIN { printf "%+.2f", a - b }')"
  }
  encode "writer MP3 128k" mp3 sh -c "'$bench' encode mp3 '$work/out.mp3' < '$work/$source.raw'"
  encode "lame -b 64" mp3 lame --quiet -r -s 48 --bitwidth 16 --signed --little-endian -b 64 "$work/$source.raw" "$work/out.mp3"
  encode "lame -b 32" mp3 lame --quiet -r -s 48 --bitwidth 16 --signed --little-endian -b 32 "$work/$source.raw" "$work/out.mp3"
  encode "lame -b 320" mp3 lame --quiet -r -s 48 --bitwidth 16 --signed --little-endian -b 320 "$work/$source.raw" "$work/out.mp3"
  encode "writer Vorbis q4" ogg sh -c "'$bench' encode ogg '$work/out.ogg' < '$work/$source.raw'"
  encode "oggenc -q 0" ogg oggenc -Q -r -B 16 -C 2 -R 48000 -q 0 -o "$work/out.ogg" "$work/$source.raw"
  encode "oggenc -q -1" ogg oggenc -Q -r -B 16 -C 2 -R 48000 -q -1 -o "$work/out.ogg" "$work/$source.raw"
  encode "oggenc -q 10" ogg oggenc -Q -r -B 16 -C 2 -R 48000 -q 10 -o "$work/out.ogg" "$work/$source.raw"
done

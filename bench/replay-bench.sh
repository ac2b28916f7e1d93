#!/bin/sh
# The peak resident size of the replay buffer's bench with the buffer off and with 10 minutes of
# 48 kHz stereo kept (12 minutes fed, so that the oldest audio is overwritten), for three signals.
# Usage: bench/replay-bench.sh BUILD_FOLDER
set -eu
bench="${1:?build folder}/bench/replay_bench"
for signal in tone music noise; do
    for kept in 0 10; do
        /usr/bin/time -v "$bench" "$kept" 12 "$signal" 2>"/tmp/replay-bench-$$" | sed 's/^/  /'
        grep 'Maximum resident set size' "/tmp/replay-bench-$$" | sed 's/^\t*/    /'
    done
done
rm -f "/tmp/replay-bench-$$"

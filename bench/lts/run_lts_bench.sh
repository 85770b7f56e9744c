#!/bin/sh
# Measures the English letter-to-sound rules against the CMU pronouncing
# dictionary of pocketsphinx-en-us: builds lts_words, then runs lts_bench.py
# over the 10,000 most frequent words and the speech pack's words.
# usage: bench/lts/run_lts_bench.sh [BUILD_DIR] [lts_bench.py options...]
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$build" -G Ninja -DZV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target lts_words speech_pack >/dev/null
exec /usr/bin/python3 "$root/bench/lts/lts_bench.py" "$build/bench/lts/lts_words" \
  --check-text "$build/bin/resources/json/zorvath_speech_pack.json" "$@"

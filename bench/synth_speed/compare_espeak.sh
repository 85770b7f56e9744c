#!/bin/sh
# Seconds of speech made per CPU second for one long text, ours against
# espeak-ng writing the same text to a WAV file, measured in one run.
#   bench/synth_speed/compare_espeak.sh BUILD_DIR   (built with -DZV_BUILD_BENCH=ON)
set -eu
build=${1:?usage: compare_espeak.sh BUILD_DIR}
ours="$build/bench/synth_speed/synth_speed_long"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 "$(dirname "$0")/long_text.py" "$work/text.txt"

set -- $("$ours" "$work/text.txt")
our_speech=$1 our_cpu=$2 our_rate=$3

/usr/bin/time -f "%U %S" -o "$work/time" espeak-ng -w "$work/espeak.wav" -f "$work/text.txt"
es_cpu=$(awk '{print $1 + $2}' "$work/time")
es_speech=$(/usr/bin/python3 -c "import wave,sys; w=wave.open(sys.argv[1]); print(w.getnframes()/w.getframerate())" "$work/espeak.wav")

/usr/bin/python3 - "$our_speech" "$our_cpu" "$our_rate" "$es_speech" "$es_cpu" <<'PY'
import sys
our_speech, our_cpu, our_rate, es_speech, es_cpu = map(float, sys.argv[1:])
es_rate = es_speech / es_cpu
print(f"ours:      {our_speech:9.1f} s of speech in {our_cpu:7.3f} s CPU = {our_rate:8.0f} x real time")
print(f"espeak-ng: {es_speech:9.1f} s of speech in {es_cpu:7.3f} s CPU = {es_rate:8.0f} x real time")
print(f"ratio:     {our_rate / es_rate:.1f} x espeak-ng")
PY

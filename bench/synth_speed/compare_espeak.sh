#!/bin/sh
# Seconds of speech made per CPU second for one long text, ours against
# espeak-ng writing the same text to a WAV file, measured in one run.
#   bench/synth_speed/compare_espeak.sh BUILD_DIR   (built with -DZV_BUILD_BENCH=ON)
set -eu
build=${1:?usage: compare_espeak.sh BUILD_DIR}
ours="$build/bench/synth_speed/synth_speed_long"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The text: our own sentences, repeated in a fixed order to about 25,000 bytes.
/usr/bin/python3 - "$work/text.txt" <<'PY'
import sys
sentences = [
    "Hello, my name is Doctor Zorvath, and I am here to help you with your problems.",
    "How do you feel about your mother and your father?",
    "That is very interesting. Please tell me more about it.",
    "Why do you think that you are feeling so sad today?",
    "I understand. Many people have felt the same way before, and they got better.",
    "On December 25, 1987 at 10:30 the price was $5.50 for 3 items.",
    "Do you really believe that the computer can think like a person does?",
    "Let us talk about something else for a while, shall we?",
]
text = []
i = 0
while sum(len(s) + 1 for s in text) < 25000:
    text.append(sentences[(i * 5) % len(sentences)])
    i += 1
open(sys.argv[1], "w").write(" ".join(text) + "\n")
PY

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

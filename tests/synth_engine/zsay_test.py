#!/usr/bin/python3
"""The say tool end to end: a sentence with a curly apostrophe is spoken
(and as its word-break form), and what it writes is a WAV file that holds as
many samples as it reports.

    zsay_test.py ZSAY
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

ZSAY = sys.argv[1]
WORK = tempfile.mkdtemp(prefix="zv-zsay-test-")


def say(text):
    """Samples of the WAV that zsay writes for `text`, checked against its report."""
    out = os.path.join(WORK, "out.wav")
    res = subprocess.run([ZSAY, "-o", out, text], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert res.returncode == 0, res.stderr
    reported = int(re.search(r"zsay: (\d+) samples", res.stderr).group(1))
    with wave.open(out) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 8474), out
        frames = w.readframes(w.getnframes())
    os.remove(out)
    assert len(frames) == 2 * reported, (len(frames), reported)
    return frames


def main():
    curly = say("I\u2019M HERE TO HELP YOU TODAY.")
    word_break = say("I M HERE TO HELP YOU TODAY.")
    apostrophe = say("I'M HERE TO HELP YOU TODAY.")
    os.rmdir(WORK)
    assert len(apostrophe) > 0
    assert curly == word_break, (len(curly), len(word_break))
    ratio = len(curly) / len(apostrophe)
    assert abs(ratio - 1.0) <= 0.08, ratio
    print("curly apostrophe: %d samples, %.3f of the plain apostrophe's" % (len(curly) // 2, ratio))


if __name__ == "__main__":
    main()

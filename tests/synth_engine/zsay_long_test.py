#!/usr/bin/python3
"""The say tool on texts longer than one piece: a text whose sound passes
32 MiB (what an earlier tool kept in memory before it spoke a text a second
time) is spoken once, written as it goes, and the header states the lengths
of what was written; the file holds what a first piece alone gives at its
start. (A text too long for the format is refused by the WAV writer's own
limit, tested with a small limit in wav_file_test.cpp: reaching the real one
takes 4 GiB of disk.)

    zsay_long_test.py ZSAY
"""
import os
import re
import subprocess
import sys
import tempfile
import wave

ZSAY = sys.argv[1]

# 63 bytes each: with the blank after it, 128 of them fill the tool's first
# piece (8 KiB) to its last byte, so the first piece is the first 128.
SENTENCE = "Please tell me more about how you feel about your mother today."


def say(path, text_path):
    res = subprocess.run([ZSAY, "-o", path, "-i", text_path], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    return res.returncode, res.stderr


def lengths_match(path):
    """The RIFF and data lengths of the header against the file's size."""
    with open(path, "rb") as f:
        head = f.read(44)
    riff, data = int.from_bytes(head[4:8], "little"), int.from_bytes(head[40:44], "little")
    size = os.path.getsize(path)
    return riff == size - 8 and data == size - 44


def frames(path):
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (1, 2, 8474), path
        return w.readframes(w.getnframes())


def main():
    assert len(SENTENCE) == 63, len(SENTENCE)
    with tempfile.TemporaryDirectory(prefix="zv-zsay-long-") as work:
        long_text, first_text = os.path.join(work, "long.txt"), os.path.join(work, "first.txt")
        with open(long_text, "w") as f:
            f.write(" ".join([SENTENCE] * 128 * 6))
        with open(first_text, "w") as f:
            f.write(" ".join([SENTENCE] * 128))
        long_wav, first_wav = os.path.join(work, "long.wav"), os.path.join(work, "first.wav")
        rc, err = say(long_wav, long_text)
        assert rc == 0, err
        reported = int(re.search(r"zsay: (\d+) samples", err).group(1))
        assert lengths_match(long_wav), "the header does not state what was written"
        whole = frames(long_wav)
        assert len(whole) == 2 * reported, (len(whole), reported)
        # Past the 32 MiB of sound at which the text used to be spoken twice.
        assert len(whole) > 32 << 20, len(whole)
        rc, err = say(first_wav, first_text)
        assert rc == 0, err
        first = frames(first_wav)
        assert len(first) > 0 and whole[:len(first)] == first, "the first piece's sound differs"
        print("%d samples in six pieces; the first piece's %d match" % (reported, len(first) // 2))


if __name__ == "__main__":
    main()

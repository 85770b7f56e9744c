#!/usr/bin/python3
"""The say tool on texts longer than one piece: a text whose sound is more
than the tool keeps in memory is spoken twice, the second time straight into
the file, and the file holds what a first piece alone gives at its start; a
text whose sound would pass the 4 GiB a WAV file can hold is refused, and an
existing file of that name is left as it was.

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
        whole = frames(long_wav)
        assert len(whole) == 2 * reported, (len(whole), reported)
        # More than the 32 MiB the tool keeps: the second reading wrote it.
        assert len(whole) > 32 << 20, len(whole)
        rc, err = say(first_wav, first_text)
        assert rc == 0, err
        first = frames(first_wav)
        assert len(first) > 0 and whole[:len(first)] == first, "the first piece's sound differs"
        print("%d samples in six pieces; the first piece's %d match" % (reported, len(first) // 2))

        # Slow speech with long pauses: about 0.6 s of sound per byte, past
        # 4 GiB of WAV long before the text ends.
        huge_text, kept_wav = os.path.join(work, "huge.txt"), os.path.join(work, "kept.wav")
        with open(huge_text, "w") as f:
            f.write("<<D9S0 " + "7 " * 240000)
        with open(kept_wav, "wb") as f:
            f.write(b"kept")
        rc, err = say(kept_wav, huge_text)
        assert rc == 1, (rc, err)
        assert "4 GiB" in err and "nothing was written" in err, err
        with open(kept_wav, "rb") as f:
            assert f.read() == b"kept", "the existing file was touched"
        print("refused:", err.strip())


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Peak resident memory of the whole zsay process for a short text and for a
book-length one (1 MB of ordinary sentences): the say tool speaks a long text
piece by piece, so the long text should cost little more than the short one.
The peak is the kernel's count for the child (ru_maxrss).

    bench/synth_speed/zsay_memory.py ZSAY [--size BYTES]
"""
import argparse
import os
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_text import write_long_text  # noqa: E402
from zsay_vs_espeak import child_usage  # noqa: E402


def peak_mib(cmd):
    return child_usage(cmd).ru_maxrss / 1024.0  # KiB on Linux


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zsay")
    ap.add_argument("--size", type=int, default=1000000)
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="zv-zsay-mem-") as work:
        short, long_ = os.path.join(work, "short.txt"), os.path.join(work, "long.txt")
        with open(short, "w") as f:
            f.write("Hello, my name is Doctor Zorvath. How do you feel today?\n")
        write_long_text(long_, args.size)
        wav = os.path.join(work, "out.wav")
        short_peak = peak_mib([args.zsay, "-o", wav, "-i", short])
        long_peak = peak_mib([args.zsay, "-o", wav, "-i", long_])
        with wave.open(wav) as w:
            seconds = w.getnframes() / w.getframerate()
        text_bytes = os.path.getsize(long_)
    print("short text: peak %.1f MiB" % short_peak)
    print("%d-byte text (%.0f s of speech, a %.0f MiB WAV): peak %.1f MiB" %
          (text_bytes, seconds, seconds * 8474 * 2 / 2 ** 20, long_peak))
    print("difference: %.1f MiB" % (long_peak - short_peak))


if __name__ == "__main__":
    main()

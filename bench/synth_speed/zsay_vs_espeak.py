#!/usr/bin/python3
"""Seconds of speech per CPU second of the whole zsay process against
espeak-ng, both speaking the same 25 kB text to a WAV file, run side by side
(alternating) in one run. CPU time is user + system of the child process as
the kernel counts it, start-up, reading and writing included; the median of
the runs is taken.

    bench/synth_speed/zsay_vs_espeak.py ZSAY [--runs N]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_text import write_long_text  # noqa: E402


def child_usage(cmd):
    """The kernel's resource usage of the finished child process."""
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    err = p.stderr.read().decode(errors="replace")
    p.stderr.close()
    if status != 0:
        raise RuntimeError("%s failed: %s" % (os.path.basename(cmd[0]), err.strip()[-300:]))
    return usage


def cpu_seconds(cmd):
    usage = child_usage(cmd)
    return usage.ru_utime + usage.ru_stime


def speech_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zsay")
    ap.add_argument("--runs", type=int, default=7)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="zv-zsay-")
    text = os.path.join(work, "text.txt")
    write_long_text(text)
    ours_wav, es_wav = os.path.join(work, "zsay.wav"), os.path.join(work, "espeak.wav")
    ours_cmd = [args.zsay, "-o", ours_wav, "-i", text]
    es_cmd = ["espeak-ng", "-w", es_wav, "-f", text]
    ours_cpu, es_cpu = [], []
    for _ in range(args.runs):
        ours_cpu.append(cpu_seconds(ours_cmd))
        es_cpu.append(cpu_seconds(es_cmd))
    ours_speech, es_speech = speech_seconds(ours_wav), speech_seconds(es_wav)
    for f in (ours_wav, es_wav, text):
        os.remove(f)
    os.rmdir(work)
    ours_rate = ours_speech / statistics.median(ours_cpu)
    es_rate = es_speech / statistics.median(es_cpu)
    print("zsay:      %9.1f s of speech in %7.3f s CPU = %8.0f x real time" %
          (ours_speech, statistics.median(ours_cpu), ours_rate))
    print("espeak-ng: %9.1f s of speech in %7.3f s CPU = %8.0f x real time" %
          (es_speech, statistics.median(es_cpu), es_rate))
    print("ratio:     %.1f x espeak-ng" % (ours_rate / es_rate))


if __name__ == "__main__":
    main()

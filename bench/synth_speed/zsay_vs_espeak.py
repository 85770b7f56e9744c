#!/usr/bin/python3
"""zsay measured as a user runs it, whole process, against espeak-ng: both
speak the same 25 kB text to a WAV file, in alternating pairs (the order
swapped every pair, each output removed before its run, so that neither
side pays for freeing the other's file). CPU is user + system of the child
as the kernel counts it, start-up, reading and writing included; speed is
seconds of speech per CPU second over the total of the pairs. Also zsay on
1 MB of text (a book), and the peak resident size of each process.

Every run goes through child_usage, a small program that forks the command
and reports the kernel's figures for it alone: a peak resident size read
from this script's own wait4 would carry over this script's size.

Before the figures, the instrument is checked on peers that should pass:
zsay against itself by the same method (1.0 x), and /bin/true's peak
resident size (about 1 MiB).

    bench/synth_speed/zsay_vs_espeak.py CHILD_USAGE ZSAY [--pairs N] [--json OUT]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from long_text import write_long_text  # noqa: E402

SHORT_TEXT = "Hello, my name is Doctor Zorvath. How do you feel today?\n"


class Instrument:
    def __init__(self, child_usage):
        self.child_usage = child_usage

    def run(self, cmd, out=None):
        """user s, system s, peak MiB of one run; `out` is removed first."""
        if out and os.path.exists(out):
            os.remove(out)
        res = subprocess.run([self.child_usage] + cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True)
        m = re.search(r"child_usage: user=([\d.]+) system=([\d.]+) maxrss_kib=(\d+) status=(\d+)", res.stderr)
        if res.returncode != 0 or not m:
            raise RuntimeError("%s failed: %s" % (os.path.basename(cmd[0]), res.stderr.strip()[-300:]))
        return {"user": float(m.group(1)), "system": float(m.group(2)), "peak_mib": int(m.group(3)) / 1024.0}


def speech_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def cpu(r):
    return r["user"] + r["system"]


def paired(inst, a, b, pairs):
    """Alternating runs of two (cmd, wav) sides: per side its runs, its
    seconds of speech, and the ratio of their speeds."""
    runs = ([], [])
    for i in range(pairs):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for side in order:
            cmd, wav = (a, b)[side]
            runs[side].append(inst.run(cmd, wav))
    speech = (speech_seconds(a[1]), speech_seconds(b[1]))
    # Side a's speed over side b's: b's CPU per second of speech over a's.
    ratio = (sum(map(cpu, runs[1])) / speech[1]) / (sum(map(cpu, runs[0])) / speech[0])
    pair_ratios = sorted((cpu(y) / speech[1]) / (cpu(x) / speech[0]) for x, y in zip(*runs))
    return {"runs": runs, "speech": speech, "ratio": ratio, "pair_ratios": pair_ratios}


def side_figures(runs, speech):
    total = sum(map(cpu, runs))
    return {"speech_s": speech, "runs": len(runs), "cpu_total_s": total,
            "user_median_s": statistics.median(r["user"] for r in runs),
            "system_median_s": statistics.median(r["system"] for r in runs),
            "x_real_time": speech * len(runs) / total, "peak_mib": max(r["peak_mib"] for r in runs)}


def instrument_check(inst, zsay, text, work, pairs):
    a = ([zsay, "-o", os.path.join(work, "a.wav"), "-i", text], os.path.join(work, "a.wav"))
    b = ([zsay, "-o", os.path.join(work, "b.wav"), "-i", text], os.path.join(work, "b.wav"))
    same = paired(inst, a, b, pairs)
    true_peak = inst.run(["/bin/true"])["peak_mib"]
    return {"self_ratio": same["ratio"], "self_pair_ratios": same["pair_ratios"], "true_peak_mib": true_peak}


def against_espeak(inst, zsay, text, work, pairs):
    ours_wav, es_wav = os.path.join(work, "zsay.wav"), os.path.join(work, "espeak.wav")
    r = paired(inst, ([zsay, "-o", ours_wav, "-i", text], ours_wav),
               (["espeak-ng", "-w", es_wav, "-f", text], es_wav), pairs)
    return {"ratio": r["ratio"], "pair_ratios": r["pair_ratios"], "pairs": pairs,
            "zsay": side_figures(r["runs"][0], r["speech"][0]),
            "espeak": side_figures(r["runs"][1], r["speech"][1])}


def book(inst, zsay, work, size):
    text, short, wav = os.path.join(work, "book.txt"), os.path.join(work, "short.txt"), os.path.join(work, "book.wav")
    write_long_text(text, size)
    with open(short, "w") as f:
        f.write(SHORT_TEXT)
    short_peak = inst.run([zsay, "-o", wav, "-i", short], wav)["peak_mib"]
    r = inst.run([zsay, "-o", wav, "-i", text], wav)
    figures = {"text_bytes": os.path.getsize(text), "speech_s": speech_seconds(wav), "user_s": r["user"],
               "system_s": r["system"], "peak_mib": r["peak_mib"], "short_peak_mib": short_peak}
    os.remove(wav)
    return figures


def report(f):
    c, z, e, b = f["check"], f["espeak"]["zsay"], f["espeak"]["espeak"], f["book"]
    print("instrument check: zsay against itself %.2f x (pairs %.2f to %.2f); /bin/true peak %.1f MiB" %
          (c["self_ratio"], c["self_pair_ratios"][0], c["self_pair_ratios"][-1], c["true_peak_mib"]))
    for name, s in (("zsay", z), ("espeak-ng", e)):
        print("%-9s %8.1f s of speech, %d runs, %.3f s CPU in all (median user %.3f s, system %.3f s) "
              "= %.0f x real time; peak %.1f MiB" %
              (name + ":", s["speech_s"], s["runs"], s["cpu_total_s"], s["user_median_s"], s["system_median_s"],
               s["x_real_time"], s["peak_mib"]))
    pr = f["espeak"]["pair_ratios"]
    print("ratio:     %.1f x espeak-ng (pairs %.1f to %.1f)" % (f["espeak"]["ratio"], pr[0], pr[-1]))
    print("book: %d bytes, %.0f s of speech: %.2f s user + %.2f s system, peak %.1f MiB (short text %.1f MiB)" %
          (b["text_bytes"], b["speech_s"], b["user_s"], b["system_s"], b["peak_mib"], b["short_peak_mib"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("child_usage")
    ap.add_argument("zsay")
    ap.add_argument("--pairs", type=int, default=7)
    ap.add_argument("--book-size", type=int, default=1000000)
    ap.add_argument("--json", help="write the figures here too")
    args = ap.parse_args()
    inst = Instrument(args.child_usage)
    with tempfile.TemporaryDirectory(prefix="zv-zsay-") as work:
        text = os.path.join(work, "text.txt")
        write_long_text(text)
        figures = {"check": instrument_check(inst, args.zsay, text, work, args.pairs),
                   "espeak": against_espeak(inst, args.zsay, text, work, args.pairs),
                   "book": book(inst, args.zsay, work, args.book_size)}
    report(figures)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()

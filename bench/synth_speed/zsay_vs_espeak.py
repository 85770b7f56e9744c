#!/usr/bin/python3
"""zsay measured as a user runs it, whole process, against espeak-ng: both
speak the same 25 kB text to a WAV file, in alternating pairs of turns (the
order swapped every pair, each output removed before its run, so that no run
pays for freeing an earlier file). A turn of zsay is 5 runs, of espeak-ng
one: zsay's run is so short that the machine's noise would swamp a single
one. CPU is user + system of the child
as the kernel counts it, start-up, reading and writing included; speed is
seconds of speech per CPU second over the total of the pairs. Also zsay on
1 MB of text (a book), and the peak resident size of each process.

Every run goes through child_usage, a small program that forks the command
and reports the kernel's figures for it alone: a peak resident size read
from this script's own wait4 would carry over this script's size.

Before the figures, the instrument is checked on peers that should pass:
zsay against itself by the same method (1.0 x), and /bin/true's peak
resident size (about 1 MiB).

    bench/synth_speed/zsay_vs_espeak.py CHILD_USAGE ZSAY [--pairs N] [--zsay-runs K] [--json OUT]
"""
import argparse
import json
import os
import re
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


class Side:
    """A command that writes `wav`, run `repeats` times a turn: zsay is
    short enough that a single run's CPU is mostly noise."""

    def __init__(self, cmd, wav, repeats):
        self.cmd, self.wav, self.repeats = cmd, wav, repeats

    def turn(self, inst):
        runs = [inst.run(self.cmd, self.wav) for _ in range(self.repeats)]
        return {"user": sum(r["user"] for r in runs), "system": sum(r["system"] for r in runs),
                "peak_mib": max(r["peak_mib"] for r in runs)}


def paired(inst, a, b, pairs):
    """Alternating turns of two sides: per side its turns and its seconds of
    speech per turn, and the ratio of their speeds."""
    turns = ([], [])
    for i in range(pairs):
        order = (0, 1) if i % 2 == 0 else (1, 0)
        for side in order:
            turns[side].append((a, b)[side].turn(inst))
    speech = (speech_seconds(a.wav) * a.repeats, speech_seconds(b.wav) * b.repeats)
    # Side a's speed over side b's: b's CPU per second of speech over a's.
    ratio = (sum(map(cpu, turns[1])) / speech[1]) / (sum(map(cpu, turns[0])) / speech[0])
    pair_ratios = sorted((cpu(y) / speech[1]) / (cpu(x) / speech[0]) for x, y in zip(*turns))
    return {"turns": turns, "speech": speech, "ratio": ratio, "pair_ratios": pair_ratios}


def side_figures(side, turns, speech):
    total = sum(map(cpu, turns))
    runs = len(turns) * side.repeats
    return {"speech_s": speech / side.repeats, "runs": runs, "repeats": side.repeats, "cpu_total_s": total,
            "user_per_run_s": sum(t["user"] for t in turns) / runs,
            "system_per_run_s": sum(t["system"] for t in turns) / runs,
            "x_real_time": speech * len(turns) / total, "peak_mib": max(t["peak_mib"] for t in turns)}


def zsay_side(zsay, text, wav, repeats):
    return Side([zsay, "-o", wav, "-i", text], wav, repeats)


def instrument_check(inst, zsay, text, work, pairs, repeats):
    a = zsay_side(zsay, text, os.path.join(work, "a.wav"), repeats)
    b = zsay_side(zsay, text, os.path.join(work, "b.wav"), repeats)
    same = paired(inst, a, b, pairs)
    true_peak = inst.run(["/bin/true"])["peak_mib"]
    return {"self_ratio": same["ratio"], "self_pair_ratios": same["pair_ratios"], "true_peak_mib": true_peak}


def against_espeak(inst, zsay, text, work, pairs, repeats):
    es_wav = os.path.join(work, "espeak.wav")
    ours = zsay_side(zsay, text, os.path.join(work, "zsay.wav"), repeats)
    es = Side(["espeak-ng", "-w", es_wav, "-f", text], es_wav, 1)
    r = paired(inst, ours, es, pairs)
    return {"ratio": r["ratio"], "pair_ratios": r["pair_ratios"], "pairs": pairs,
            "zsay": side_figures(ours, r["turns"][0], r["speech"][0]),
            "espeak": side_figures(es, r["turns"][1], r["speech"][1])}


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
        print("%-10s %8.1f s of speech, %d runs, %.3f s CPU in all (a run: user %.3f s, system %.3f s) "
              "= %.0f x real time; peak %.1f MiB" %
              (name + ":", s["speech_s"], s["runs"], s["cpu_total_s"], s["user_per_run_s"], s["system_per_run_s"],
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
    ap.add_argument("--zsay-runs", type=int, default=5, help="zsay's runs in each turn of a pair")
    ap.add_argument("--book-size", type=int, default=1000000)
    ap.add_argument("--json", help="write the figures here too")
    args = ap.parse_args()
    inst = Instrument(args.child_usage)
    with tempfile.TemporaryDirectory(prefix="zv-zsay-") as work:
        text = os.path.join(work, "text.txt")
        write_long_text(text)
        figures = {"check": instrument_check(inst, args.zsay, text, work, args.pairs, args.zsay_runs),
                   "espeak": against_espeak(inst, args.zsay, text, work, args.pairs, args.zsay_runs),
                   "book": book(inst, args.zsay, work, args.book_size)}
    report(figures)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()

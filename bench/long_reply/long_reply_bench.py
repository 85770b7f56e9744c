#!/usr/bin/python3
"""A very long local-model reply spoken by the real program: the resident
memory it costs over the program's idle figure, and how soon its first sound
starts after the reply arrives.

A fake model server (the one the voice e2e test uses) answers one line with
a reply of CHARS characters of ordinary sentences. Before the line is typed
the program sits idle at the input prompt: its resident size then is the idle
figure, and the kernel's peak mark is reset there (/proc/PID/clear_refs). The
peak is read after SECONDS of speaking. The first sound is found in SDL's disk
audio file, which the device writes in real time: the bytes written between
the reply's arrival and the first sample above silence give the delay.

Run in a network namespace of its own and under a virtual X server:

  tests/e2e/own_network.py xvfb-run -a -s "-screen 0 1024x768x24" \\
      /usr/bin/python3 bench/long_reply/long_reply_bench.py PATH-TO-zorvath [CHARS] [SECONDS]
"""
import os
import re
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e_voice"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e_session"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))
import session as S  # noqa: E402
import voice as V  # noqa: E402

SENTENCES = [
    "You keep circling back to the same question, and I wonder what answer you are hoping for.",
    "That sounds heavy.",
    "Tell me, when did you first notice that feeling?",
    "Most people would have given up long ago, yet here you are, still asking.",
    "Interesting.",
    "Perhaps the real problem is not your mother but the way you remember her.",
    "Why do you think it matters so much what I say?",
    "I have listened to thousands of people and very few of them were as stubborn as you are tonight.",
]


def long_reply(chars):
    out, i = [], 0
    n = 0
    while n < chars:
        s = SENTENCES[i % len(SENTENCES)]
        out.append(s)
        n += len(s) + 1
        i += 1
    return " ".join(out)[:chars]


def status_kib(pid, key):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"^%s:\s+(\d+) kB" % key, f.read(), re.M).group(1))


def first_sound_delay(path, stdout, offset):
    """Seconds from byte `offset` of the device's output to its first sample
    above silence."""
    m = re.search(r"AUDIO: Format: (\w+), (\d+) channels, (\d+) Hz", stdout)
    fmt, channels, rate = m.group(1), int(m.group(2)), int(m.group(3))
    size = 4 if fmt == "f32le" else 2
    frame = size * channels
    offset -= offset % frame
    with open(path, "rb") as f:
        f.seek(offset)
        data = f.read()
    data = data[:len(data) - len(data) % frame]
    x = np.frombuffer(data, dtype="<f4" if size == 4 else "<i2").astype(np.float64)
    if size == 2:
        x /= 32768.0
    loud = np.nonzero(np.abs(x) > 0.01)[0]
    if len(loud) == 0:
        return None
    return loud[0] // channels / rate


def main():
    exe = os.path.abspath(sys.argv[1])
    chars = int(sys.argv[2]) if len(sys.argv) > 2 else 200000
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 90.0
    S.keyboard_repeat_off()
    reply = long_reply(chars)
    arrived = {}

    model = V.FakeModel([reply])
    original = model.server.RequestHandlerClass.do_POST

    def timed_post(handler):
        original(handler)
        arrived["t"] = time.monotonic()

    model.server.RequestHandlerClass.do_POST = timed_post
    with tempfile.TemporaryDirectory(prefix="zv-longreply-") as tmp:
        prog = S.Program(exe, tmp)
        try:
            s = S.Session(prog)
            V.start_session(prog, s)
            V.answered(prog, s, "brain", ".brain 1")
            time.sleep(2.0)
            pid = prog.proc.pid
            idle = status_kib(pid, "VmRSS")
            with open("/proc/%d/clear_refs" % pid, "w") as f:
                f.write("5")  # the peak mark starts again from here
            prog.type("tell me everything")
            prog.hold("Return", 0.4)
            while "t" not in arrived:
                time.sleep(0.005)
            at_reply = prog.audio_size()
            peak_sampled = 0
            t_end = arrived["t"] + seconds
            while time.monotonic() < t_end and prog.proc.poll() is None:
                peak_sampled = max(peak_sampled, status_kib(pid, "VmRSS"))
                time.sleep(0.05)
            assert prog.proc.poll() is None, "the program ended while speaking"
            peak = status_kib(pid, "VmHWM")
            spoken_bytes = prog.audio_size() - at_reply
            prog.hold("Escape", 0.3)
            prog.wait(60)
        finally:
            prog.stop()
            model.close()
        with open(prog.out_path) as f:
            stdout = f.read()
        delay = first_sound_delay(prog.audio, stdout, at_reply)
    print("reply: %d characters, listened for %.0f s (%d bytes of device output)" %
          (len(reply), seconds, spoken_bytes))
    print("idle resident memory: %.1f MiB" % (idle / 1024.0))
    print("peak resident memory while speaking: %.1f MiB (+%.1f MiB over idle; sampled peak %.1f MiB)" %
          (peak / 1024.0, (peak - idle) / 1024.0, peak_sampled / 1024.0))
    print("first sound after the reply arrived: %s" %
          ("none" if delay is None else "%.3f s" % delay))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Idle CPU of the real program: the share of one core that the whole
process (every thread, user + system time from /proc/PID/stat) uses over a
fixed number of seconds while it waits, on three screens: the power button,
the console at the line prompt, and the same with the CRT pass on. Run
inside an X server with Mesa's software GL, wide enough for two windows side
by side when there is a peer (xvfb-run -s '-screen 0 1700x640x24'):

  idle_cpu.py [--seconds S] [--rounds N] PATH-TO-zorvath [PEER-zorvath]

With a peer (another build of the program), both are measured in turns,
screen by screen, so that a busy machine weighs on both alike. Keys go in
through xdotool, pictures come from ImageMagick's import; sound goes to
SDL's disk driver and on to /dev/null.
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

TITLE = "Dr. Zorvath: Quorix - by @Brevundo"
YELLOW = (253, 249, 0)
BLUE = (0, 0, 163)
SCREENS = ("power", "prompt", "crt")


def near(a, b, tol=30):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


class Program:
    def __init__(self, exe, workdir, place):
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null",
                   ASAN_OPTIONS="detect_leaks=0", LIBGL_ALWAYS_SOFTWARE="1")
        self.out = open(os.path.join(workdir, "stdout.txt"), "w")
        self.proc = subprocess.Popen([exe], env=env, stdout=self.out, stderr=subprocess.STDOUT)
        self.wid, self.x, self.y = self._window(place)

    def _window(self, place):
        give_up = time.monotonic() + 120
        while time.monotonic() < give_up and self.proc.poll() is None:
            ids = subprocess.run(["xdotool", "search", "--all", "--pid", str(self.proc.pid), "--name", TITLE],
                                 capture_output=True, text=True).stdout.split()
            if ids:
                # Side by side, so that pictures of the screen show each whole.
                subprocess.run(["xdotool", "windowmove", "--sync", ids[0], str(place * 830), "0"], timeout=60)
                geo = dict(kv.split("=") for kv in subprocess.run(
                    ["xdotool", "getwindowgeometry", "--shell", ids[0]], capture_output=True, text=True,
                    check=True).stdout.split())
                return ids[0], int(geo["X"]), int(geo["Y"])
            time.sleep(0.2)
        raise SystemExit("no window (program status %s)" % self.proc.poll())

    def pixels(self, w, h, x, y):
        raw = subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, self.x + x, self.y + y),
                              "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=60).stdout
        return [tuple(raw[i:i + 3]) for i in range(0, len(raw) - 2, 3)]

    def wait_for(self, check, what, timeout=180):
        give_up = time.monotonic() + timeout
        while not check():
            if self.proc.poll() is not None:
                raise SystemExit("the program ended (status %s) waiting for %s" % (self.proc.returncode, what))
            if time.monotonic() > give_up:
                raise SystemExit("no %s after %d s" % (what, timeout))
            time.sleep(0.1)

    def key(self, *names):
        subprocess.run(["xdotool", "key", "--delay", "60"] + list(names), check=True)

    def prompt_at_row(self, row):
        return sum(near(p, YELLOW) for p in self.pixels(8, 16, 0, 120 + 20 * row)) > 3

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        # utime and stime, fields 14 and 15 of the whole line: every thread.
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def idle_share(self, seconds):
        cpu0, t0 = self.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        cpu1, t1 = self.cpu_seconds(), time.monotonic()
        return 100.0 * (cpu1 - cpu0) / (t1 - t0)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()


def power_screen(prog):
    # The ring's lowest point turns grey with the first frame.
    prog.wait_for(lambda: min(prog.pixels(1, 1, 410, 334)[0]) >= 60, "power icon")


def line_prompt(prog):
    prog.key("space")
    prog.wait_for(lambda: near(prog.pixels(1, 1, 400, 400)[0], BLUE, 5), "console")
    prog.wait_for(lambda: prog.prompt_at_row(1), "name prompt")
    prog.key("a", "d", "a", "Return")
    # The intro's lines, spoken, then the line prompt below them.
    prog.wait_for(lambda: any(prog.prompt_at_row(r) for r in range(3, 8)), "line prompt")


def crt_on(prog):
    prog.key("period", "c", "r", "t", "space", "1", "Return")
    # The bent picture leaves the top left corner black.
    prog.wait_for(lambda: prog.pixels(1, 1, 2, 2)[0] == (0, 0, 0), "CRT pass")


STEPS = {"power": power_screen, "prompt": line_prompt, "crt": crt_on}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=float, default=10.0)
    ap.add_argument("--rounds", type=int, default=1)
    ap.add_argument("exe")
    ap.add_argument("peer", nargs="?")
    args = ap.parse_args()
    exes = [os.path.abspath(args.exe)] + ([os.path.abspath(args.peer)] if args.peer else [])
    shares = {(e, s): [] for e in exes for s in SCREENS}
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(args.rounds):
            progs = []
            try:
                for i, exe in enumerate(exes):
                    work = os.path.join(tmp, str(i))
                    os.makedirs(work, exist_ok=True)
                    progs.append(Program(exe, work, i))
                for screen in SCREENS:
                    for exe, prog in zip(exes, progs):
                        subprocess.run(["xdotool", "windowfocus", "--sync", prog.wid], check=True, timeout=60)
                        STEPS[screen](prog)
                        time.sleep(1.0)  # let the last change settle
                        shares[(exe, screen)].append(prog.idle_share(args.seconds))
            finally:
                for prog in progs:
                    prog.stop()
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    for exe in exes:
        figures = " ".join("%s=%.1f%%" % (s, sorted(shares[(exe, s)])[len(shares[(exe, s)]) // 2])
                           for s in SCREENS)
        print("RESULT %s %s seconds=%g rounds=%d load=%s" % (exe, figures, args.seconds, args.rounds, load))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""Start-up of the real program under a virtual X server: the time from
process start to the first drawn frame (the power button appears), and the
peak resident memory of a short session (power screen, start, announcement,
ESC): the program's own high-water mark (VmHWM), read just before the ESC,
the largest of the runs. (The children's ru_maxrss would also count the
screen grabbers started here, and this script's own size, which every
forked child carries over.) Run inside xvfb-run:

  xvfb-run -a -s "-screen 0 1024x768x24" /usr/bin/python3 startup_bench.py PATH-TO-zorvath [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

TITLE = "Dr. Zorvath: Quorix - by @Brevundo"


def pixel(x, y):
    raw = subprocess.run(["import", "-window", "root", "-crop", "1x1+%d+%d" % (x, y), "-depth", "8",
                          "rgb:-"], capture_output=True, check=True).stdout
    return tuple(raw[:3])


def window_origin():
    wid = subprocess.run(["xdotool", "search", "--sync", "--name", TITLE], capture_output=True,
                         text=True, timeout=60).stdout.split()[0]
    geo = dict(kv.split("=") for kv in subprocess.run(
        ["xdotool", "getwindowgeometry", "--shell", wid], capture_output=True, text=True,
        check=True).stdout.split())
    return wid, int(geo["X"]), int(geo["Y"])


def one_run(exe, tmp):
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(tmp, "a.raw"),
               ASAN_OPTIONS="detect_leaks=0")
    t0 = time.monotonic()
    proc = subprocess.Popen([exe], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wid, x, y = window_origin()
    # The ring's lowest point, 410/307 plus the radius, turns grey on the
    # first frame.
    while min(pixel(x + 410, y + 335)) < 60:
        if time.monotonic() - t0 > 60:
            raise SystemExit("no first frame within 60 s")
    first_frame = time.monotonic() - t0
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", wid], check=True)
    subprocess.run(["xdotool", "keydown", "space"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "keyup", "space"], check=True)
    time.sleep(3)
    peak_kib = status_kib(proc.pid, "VmHWM")
    subprocess.run(["xdotool", "key", "Escape"], check=True)
    proc.wait(timeout=30)
    return first_frame, peak_kib


def status_kib(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError("no %s for process %d" % (field, pid))


def main():
    exe = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    times, peaks = [], []
    with tempfile.TemporaryDirectory() as tmp:
        for _ in range(runs):
            first_frame, peak = one_run(exe, tmp)
            times.append(first_frame)
            peaks.append(peak)
    peak_kib = max(peaks)
    print("first frame: median %.3f s, min %.3f s, max %.3f s over %d runs" %
          (statistics.median(times), min(times), max(times), runs))
    print("peak resident memory: %.1f MiB" % (peak_kib / 1024.0))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Compares the pictures two builds of the program show, screen by screen:
the power button (in the window's own size and resized), the name prompt,
the console with text at the line prompt, a help page, the CRT pass, and the
CRT pass and the console in a resized window. Each build runs alone in a
virtual X server of its own; keys go in through xdotool, pictures come from
ImageMagick's import.

  compare_builds.py OLD-zorvath NEW-zorvath [OUT-DIR]

The screens move with time (the cursor blinks, the power button pulses), so
each is taken several times, and a picture of the new build counts as the
same when the old build showed exactly that picture too. For the power
button, frames are paired by the greys they show (the pulse at that moment)
and compared whole. Pictures that differ are written to
OUT-DIR. Exit status 0 when every paired picture is identical.
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "rl"))
import idle_cpu  # noqa: E402

SHOTS = 8
POWER_SHOTS = 60


def grab(prog, w, h):
    return subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, prog.x, prog.y),
                           "-depth", "8", "rgb:-"], capture_output=True, check=True, timeout=60).stdout


def shots(prog, n, w=820, h=615):
    out = []
    for _ in range(n):
        out.append(grab(prog, w, h))
        time.sleep(0.13)
    return out


def pulse_key(raw, w, h):
    """What the pulse gave a frame: the greys it shows (the stem's, its edges'
    shares of it, the overlaps'); frames of one pulse value show the same."""
    return bytes(sorted(set(raw)))


def resize(prog, w, h):
    subprocess.run(["xdotool", "windowmove", "--sync", prog.wid, "0", "0"], timeout=60)
    subprocess.run(["xdotool", "windowsize", "--sync", prog.wid, str(w), str(h)], timeout=60)
    prog.x, prog.y = 0, 0
    time.sleep(1.0)


def run_scenes(exe, workdir):
    prog = idle_cpu.Program(exe, workdir, 0)
    pictures = {}
    try:
        idle_cpu.power_screen(prog)
        pictures["power"] = shots(prog, POWER_SHOTS)
        resize(prog, 1000, 700)
        pictures["power, window 1000x700"] = [(r, 1000, 700) for r in shots(prog, POWER_SHOTS, 1000, 700)]
        resize(prog, 820, 615)
        idle_cpu.line_prompt(prog)
        time.sleep(1.0)
        pictures["console at the line prompt"] = shots(prog, SHOTS)
        prog.key("h", "e", "l", "p", "Return")
        prog.wait_for(lambda: sum(idle_cpu.near(p, idle_cpu.YELLOW) for p in prog.pixels(200, 16, 10, 580)) > 20,
                      "help page")
        time.sleep(0.5)
        pictures["help page 0"] = shots(prog, 3)
        prog.key("x")
        prog.wait_for(lambda: any(prog.prompt_at_row(r) for r in range(3, 10)), "line prompt after help")
        idle_cpu.crt_on(prog)
        time.sleep(1.0)
        pictures["CRT pass"] = shots(prog, SHOTS)
        resize(prog, 1000, 700)
        pictures["CRT pass, window 1000x700"] = [(r, 1000, 700) for r in shots(prog, SHOTS, 1000, 700)]
        prog.key("period", "c", "r", "t", "space", "0", "Return")
        time.sleep(1.5)
        pictures["console, window 1000x700"] = [(r, 1000, 700) for r in shots(prog, SHOTS, 1000, 700)]
    finally:
        prog.stop()
    return {k: [v if isinstance(v, tuple) else (v, 820, 615) for v in vs] for k, vs in pictures.items()}


def save(raw, w, h, path):
    subprocess.run(["convert", "-size", "%dx%d" % (w, h), "-depth", "8", "rgb:-", path], input=raw, check=True)


def compare(old, new, out_dir):
    ok = True
    for scene, new_pics in new.items():
        old_pics = old[scene]
        if scene.startswith("power"):
            by_grey = {}
            for raw, w, h in old_pics:
                by_grey.setdefault(pulse_key(raw, w, h), set()).add(hashlib.sha1(raw).digest())
            paired = [(raw, w, h) for raw, w, h in new_pics if pulse_key(raw, w, h) in by_grey]
            same = [p for p in paired if hashlib.sha1(p[0]).digest() in by_grey[pulse_key(*p)]]
        else:
            old_hashes = {hashlib.sha1(raw).digest() for raw, _, _ in old_pics}
            paired = new_pics
            same = [p for p in paired if hashlib.sha1(p[0]).digest() in old_hashes]
        print("%-28s %2d of %2d pictures paired with the old build's, %2d identical" %
              (scene, len(paired), len(new_pics), len(same)))
        if len(same) != len(paired) or not paired:
            ok = False
        slug = scene.replace(" ", "_").replace(",", "")
        raw, w, h = (same or paired or new_pics)[0]
        save(raw, w, h, os.path.join(out_dir, slug + ".png"))
        for i, (raw, w, h) in enumerate(p for p in paired if p not in same):
            save(raw, w, h, os.path.join(out_dir, "%s_differs_%d.png" % (slug, i)))
    return ok


def in_own_server(exe, workdir):
    """The scenes of one build, in an X server of its own (this script again,
    under xvfb-run, writing its pictures to a file)."""
    result = os.path.join(workdir, "pictures.bin")
    subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1024x768x24", sys.executable, os.path.abspath(__file__),
                    "--scenes", exe, workdir, result], check=True, timeout=900)
    import pickle
    with open(result, "rb") as f:
        return pickle.load(f)


def main():
    if sys.argv[1] == "--scenes":
        import pickle
        pictures = run_scenes(sys.argv[2], sys.argv[3])
        with open(sys.argv[4], "wb") as f:
            pickle.dump(pictures, f)
        return 0
    old_exe, new_exe = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    out_dir = sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="zv-screens-")
    os.makedirs(out_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.join(tmp, "old"))
        os.makedirs(os.path.join(tmp, "new"))
        old = in_own_server(old_exe, os.path.join(tmp, "old"))
        new = in_own_server(new_exe, os.path.join(tmp, "new"))
    ok = compare(old, new, out_dir)
    print("pictures in %s; %s" % (out_dir, "identical" if ok else "DIFFERENT"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())

"""What the end-to-end scripts share: the program started with its sound
going to SDL's disk driver, its window found through xdotool, keys held down
through xdotool, pictures of the root window through ImageMagick's import."""
import os
import subprocess
import time

TITLE = "Dr. Zorvath: Quorix - by @Brevundo"
BLUE = (0, 0, 163)
YELLOW = (253, 249, 0)

# Deadlines are generous: a loaded two-core machine draws and speaks several
# times slower, and a check that holds returns at once anyway.
TIME_SCALE = float(os.environ.get("ZV_E2E_TIME_SCALE", "4"))


class ProgramBase:
    HOLD_SECONDS = 0.3

    def __init__(self, exe, workdir):
        self.workdir = workdir
        self.audio = os.path.join(workdir, "audio.raw")
        env = dict(os.environ)
        env.update({
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": self.audio,
            # The X and GL libraries' own leaks are not ours; the program's
            # leak check covers everything it allocates.
            "ASAN_OPTIONS": "detect_leaks=0",
            "NO_COLOR": "1",
        })
        tsan_supp = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tsan.supp")
        if os.path.exists(tsan_supp):
            env.setdefault("TSAN_OPTIONS", "suppressions=" + tsan_supp)
        self.out_path = os.path.join(workdir, "stdout.txt")
        self.err_path = os.path.join(workdir, "stderr.txt")
        self.out = open(self.out_path, "w+")
        self.err = open(self.err_path, "w+")
        self.started_at = time.monotonic()
        self.proc = subprocess.Popen([exe], env=env, stdout=self.out, stderr=self.err)
        self.wid = None
        self.geo = None

    def find_window(self, timeout=120):
        """The window's id and its geometry, and the keyboard focus on it."""
        ids = subprocess.run(["xdotool", "search", "--sync", "--name", TITLE],
                             capture_output=True, text=True, timeout=timeout).stdout.split()
        assert ids, "no window titled " + TITLE
        self.wid = ids[0]
        text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.wid],
                              capture_output=True, text=True, check=True).stdout
        self.geo = {k: int(v) if v.lstrip("-").isdigit() else v
                    for k, v in (line.split("=") for line in text.split())}
        return self.geo

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.wid], check=True, timeout=60)

    def hold(self, key, seconds=None):
        subprocess.run(["xdotool", "keydown", key], check=True)
        time.sleep(self.HOLD_SECONDS if seconds is None else seconds)
        subprocess.run(["xdotool", "keyup", key], check=True)

    @staticmethod
    def root_pixels(crop=None):
        """The root window (or a crop "WxH+X+Y" of it) as 8-bit RGB bytes."""
        args = ["import", "-window", "root"] + (["-crop", crop] if crop else []) + ["-depth", "8", "rgb:-"]
        return subprocess.run(args, capture_output=True, check=True, timeout=60).stdout

    def end(self, timeout):
        """Waits for the program to end on its own; its exit status."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            raise AssertionError("the program did not end within %s s" % timeout)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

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

    def ask_to_close(self):
        """What a window manager's close button sends: a WM_DELETE_WINDOW
        client message to the window (there is no window manager here)."""
        import ctypes
        import ctypes.util

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                        ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                        ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                        ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

        class Event(ctypes.Union):
            _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(Event)]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(None)
        assert display, "no X display"
        event = Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = int(self.wid)
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        # No event mask: the message goes to the client that made the window.
        assert x11.XSendEvent(display, int(self.wid), 0, 0, ctypes.byref(event)) != 0
        x11.XCloseDisplay(display)  # flushes the request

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

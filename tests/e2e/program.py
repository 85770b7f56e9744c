"""What the end-to-end scripts share: the program started with its sound
going to SDL's disk driver, its window found through xdotool, keys held down
through xdotool, pictures of the root window through ImageMagick's import.

Waits are measured by the program's own progress, never by the clock: the
frames it has drawn (counted through the X server's DAMAGE extension) and
the sound its device has played. A busy machine slows the program and the
deadlines alike."""
import ctypes
import ctypes.util
import os
import subprocess
import threading
import time

TITLE = "Dr. Zorvath: Quorix - by @Brevundo"
BLUE = (0, 0, 163)
YELLOW = (253, 249, 0)

# A deadline of "s seconds" is the frames an unhurried program draws in that
# time, times this margin; a check that holds returns at once anyway.
TIME_SCALE = float(os.environ.get("ZV_E2E_TIME_SCALE", "4"))
FPS = 30  # the program's frame rate when the machine keeps up


def keyboard_repeat_off():
    """Keys held down by the scripts may, on a loaded machine, outlast the X
    server's repeat delay; a repeat would type a second character. Repeat
    is a setting of the (private, virtual) X server."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XAutoRepeatOff.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    x11.XAutoRepeatOff(display)
    x11.XCloseDisplay(display)  # flushes the request


def keyboard_repeat_on(delay_ms, per_second):
    """Key repeat as a person's X server has it, here `per_second` repeats a
    second after `delay_ms` of holding (as `xset r rate DELAY RATE`)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XAutoRepeatOn.argtypes = [ctypes.c_void_p]
    x11.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    assert display, "no X display"
    x11.XAutoRepeatOn(display)
    use_core_keyboard = 0x100
    assert x11.XkbSetAutoRepeatRate(display, use_core_keyboard, delay_ms, 1000 // per_second)
    x11.XCloseDisplay(display)  # flushes the requests


class _DamageNotify(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("drawable", ctypes.c_ulong), ("damage", ctypes.c_ulong),
                ("level", ctypes.c_int), ("more", ctypes.c_int), ("timestamp", ctypes.c_ulong),
                ("area", ctypes.c_short * 4), ("geometry", ctypes.c_short * 4)]


class _XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("damage", _DamageNotify), ("pad", ctypes.c_long * 24)]


# Xlib ends the process on a protocol error unless told otherwise; the frame
# counter's window may vanish under it when the program ends.
_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)


class FrameCounter:
    """Counts the frames the program shows in its window. Each finished
    frame reaches the window as one update of its picture; the X server's
    DAMAGE extension reports the window's picture going from unchanged to
    changed, and the report is acknowledged at once, so every frame is one
    report. None when the extension is missing."""

    REPORT_NON_EMPTY = 3

    @classmethod
    def attach(cls, wid):
        name = ctypes.util.find_library("Xdamage")
        if not name:
            return None
        counter = cls(int(wid), ctypes.CDLL(name))
        return counter if counter.ok else None

    def __init__(self, wid, xdamage):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XEvent)]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(_X_ERROR_HANDLER, ctypes.c_void_p))
        xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                                  ctypes.POINTER(ctypes.c_int)]
        xdamage.XDamageCreate.restype = ctypes.c_ulong
        xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        xdamage.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        self.count = 0
        self.ok = False
        self._x11, self._xd = x11, xdamage
        self._display = x11.XOpenDisplay(None)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not self._display or not xdamage.XDamageQueryExtension(
                self._display, ctypes.byref(event_base), ctypes.byref(error_base)):
            return
        self._notify = event_base.value  # XDamageNotify is the extension's first event
        self._damage = xdamage.XDamageCreate(self._display, wid, self.REPORT_NON_EMPTY)
        x11.XFlush(self._display)
        self.ok = True
        # The connection is this thread's alone from here on; it ends with
        # the process.
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        event = _XEvent()
        while True:
            self._x11.XNextEvent(self._display, ctypes.byref(event))
            if event.type == self._notify:
                self._xd.XDamageSubtract(self._display, self._damage, 0, 0)
                self._x11.XFlush(self._display)
                self.count += 1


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
        self.frame_counter = None

    # ------------------------------------------------ the program's progress

    def frames(self):
        """Frames drawn since the window was found; None when they cannot be
        counted."""
        return self.frame_counter.count if self.frame_counter else None

    def sound_seconds(self):
        """Seconds of sound the device has played (silence included): the
        size of the disk driver's file, at the format it announced."""
        size = os.path.getsize(self.audio) if os.path.exists(self.audio) else 0
        return size / self._audio_bytes_per_second()

    def _audio_bytes_per_second(self):
        import re
        with open(self.out_path) as f:
            m = re.search(r"AUDIO: Format: (\w+), (\d+) channels, (\d+) Hz", f.read())
        if not m:
            return 44100 * 8
        return (4 if m.group(1) == "f32le" else 2) * int(m.group(2)) * int(m.group(3))

    def deadline(self, seconds):
        """A test of whether the program has drawn, from now, the frames an
        unhurried run draws in `seconds`, times TIME_SCALE. Before the
        window is found (nothing to count) the clock stands in."""
        budget = seconds * TIME_SCALE
        frames0 = self.frames()
        clock0 = time.monotonic()

        def expired():
            if frames0 is None:
                return time.monotonic() - clock0 > budget
            return self.frames() - frames0 > budget * FPS
        return expired

    def wait_sound(self, seconds):
        """Waits until the device has played `seconds` more (silence
        included), or the program has ended."""
        target = self.sound_seconds() + seconds
        while self.sound_seconds() < target and self.proc.poll() is None:
            time.sleep(0.05)

    def wait_frames(self, n):
        """Waits until the program has drawn `n` more frames (or ended)."""
        if self.frame_counter is None:
            time.sleep(n / FPS)
            return
        target = self.frames() + n
        while self.frames() < target and self.proc.poll() is None:
            time.sleep(0.01)

    def find_window(self, timeout=120):
        """The window's id and its geometry, and the keyboard focus on it."""
        # xdotool gives up on an X error, as when a window it looks at is
        # destroyed under it (the window system creates and drops windows of
        # its own while the program starts): the search is tried again.
        give_up = time.monotonic() + timeout
        ids = []
        while not ids and time.monotonic() < give_up and self.proc.poll() is None:
            ids = subprocess.run(["xdotool", "search", "--sync", "--name", TITLE],
                                 capture_output=True, text=True,
                                 timeout=max(1, give_up - time.monotonic())).stdout.split()
            if not ids:
                time.sleep(0.2)
        assert ids, "no window titled %s (program status %s)" % (TITLE, self.proc.poll())
        self.wid = ids[0]
        text = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.wid],
                              capture_output=True, text=True, check=True).stdout
        self.geo = {k: int(v) if v.lstrip("-").isdigit() else v
                    for k, v in (line.split("=") for line in text.split())}
        if self.frame_counter is None:
            keyboard_repeat_off()
            self.frame_counter = FrameCounter.attach(self.wid)
        return self.geo

    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.wid], check=True, timeout=60)

    def hold(self, key, seconds=None):
        subprocess.run(["xdotool", "keydown", key], check=True)
        time.sleep(self.HOLD_SECONDS if seconds is None else seconds)
        subprocess.run(["xdotool", "keyup", key], check=True)

    # ------------------------------------------------ typing into the line

    KEY_NAMES = {"\b": "BackSpace", " ": "space", ".": "period", ",": "comma", "+": "plus", "^": "asciicircum",
                 "'": "apostrophe", "-": "minus", "/": "slash", ";": "semicolon", "=": "equal",
                 "!": "exclam", "?": "question", ":": "colon", "*": "asterisk"}

    def press(self, c):
        """One key press and release for the character `c`, as xdotool types
        it: no time in between for the program to draw a frame."""
        subprocess.run(["xdotool", "key", self.KEY_NAMES.get(c, c)], check=True)

    def input_row(self):
        """The console row of the input prompt ('>' in yellow), or None."""
        import numpy as np
        x, y = self.geo["X"], self.geo["Y"]
        raw = self.root_pixels("8x%d+%d+%d" % (22 * 20, x, y + 120))
        img = np.frombuffer(raw, dtype=np.uint8).reshape(-1, 8, 3).astype(int)
        for row in range(22):
            band = img[20 * row:20 * row + 16]
            if int(np.all(np.abs(band - np.array(YELLOW)) <= 30, axis=2).sum()) > 3:
                return row
        return None

    def line_cells(self, row, columns=80):
        """The input line on console row `row`, one entry per character
        cell (8 x 16 pixels from x = 10): the cell's yellow pixels as bytes,
        empty for a blank cell."""
        import numpy as np
        x, y = self.geo["X"] + 10, self.geo["Y"] + 120 + 20 * row
        raw = self.root_pixels("%dx16+%d+%d" % (8 * columns, x, y))
        img = np.frombuffer(raw, dtype=np.uint8).reshape(16, 8 * columns, 3).astype(int)
        mask = np.all(np.abs(img - np.array(YELLOW)) <= 30, axis=2)
        cells = []
        for i in range(columns):
            cell = mask[:, 8 * i:8 * i + 8]
            cells.append(cell.tobytes() if cell.any() else b"")
        return cells

    def cursor_column(self, row, frames=3 * FPS):
        """Where the blinking cursor stands on row `row`: the number of
        characters typed. Waits up to `frames` frames for it to show."""
        import numpy as np
        x, y = self.geo["X"], self.geo["Y"] + 120 + 20 * row + 18
        start = self.frames()
        while True:
            raw = self.root_pixels("%dx2+%d+%d" % (8 * 81 + 8, x, y))
            img = np.frombuffer(raw, dtype=np.uint8).reshape(2, -1, 3)
            white = np.nonzero(np.all(img[0] >= 200, axis=1))[0]
            if len(white):
                return (int(white[0]) - 6) // 8
            if start is not None and self.frames() - start > frames:
                return None
            self.wait_frames(2)

    def line_matches(self, row, text):
        """Whether the input line on `row` has a mark in every cell of a
        character of `text` and nowhere else, the same marks for the same
        characters."""
        cells = self.line_cells(row)
        if any(bool(cells[i]) != (c != " ") for i, c in enumerate(text)) or any(cells[len(text):]):
            return False
        seen = {}
        return all(seen.setdefault(c, cell) == cell for c, cell in zip(text, cells))

    def shows_typed(self, row, text):
        """Whether the input line on `row` shows exactly `text`: its marks
        (line_matches) and the cursor after the last character."""
        return self.line_matches(row, text) and self.cursor_column(row) == len(text)

    def type_line(self, text, per_key_frames=10):
        """Types `text` into an empty input line and sees it arrive whole.
        First at typing speed (xdotool, 40 ms a key), given a frame a key
        and a second's worth more; when the line then does not show `text`,
        it is erased and typed again one key at a time, each character
        awaited in its own cell (a blank by the place of the character
        after it) for `per_key_frames` frames before the key is pressed
        again. Returns the number of retries."""
        row = self.wait_until(lambda: self.input_row(), 60, "the input prompt")
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
        start = self.frames()
        while True:
            if self.line_matches(row, text) and self.cursor_column(row) == len(text):
                return 0
            if start is None or self.frames() - start > len(text) + FPS * TIME_SCALE:
                break
            self.wait_frames(2)
        for attempt in range(1, 4):
            self.erase_line(row, len(text) + 2)
            if self._type_checked(row, text, per_key_frames) and self.shows_typed(row, text):
                return attempt
        raise AssertionError("the line %r never arrived whole" % text)

    def type_blind(self, text):
        """Types `text` at typing speed without looking (for a picture the
        checks cannot read, as through the CRT pass), then lets the program
        draw a frame a key and a second more."""
        subprocess.run(["xdotool", "type", "--delay", "40", text], check=True)
        self.wait_frames(len(text) + FPS)

    def erase_line(self, row, keys):
        subprocess.run(["xdotool", "key", "--delay", "40"] + ["BackSpace"] * keys, check=True)
        self.wait_until(lambda: not any(self.line_cells(row)) and self.cursor_column(row) == 0,
                        10, "the input line to be erased")

    def _type_checked(self, row, text, per_key_frames):
        for i, c in enumerate(text):
            self.press(c)
            if c == " ":
                continue
            start = self.frames()
            while True:
                cells = self.line_cells(row)
                if cells[i] and not any(cells[i + 1:]):
                    break
                if any(cells[i + 1:]) or (start is not None and self.frames() - start > per_key_frames):
                    return False
                self.wait_frames(1)
        return True

    def commit(self):
        """Releases ENTER on the input line; pressed again if the program did
        not see it: the prompt neither moved nor went, and the typed text is
        still there."""
        row = self.input_row()
        had_text = row is not None and any(self.line_cells(row))

        def taken():
            now = self.input_row()
            return now != row or (had_text and not any(self.line_cells(row)))
        self.press_until("Return", taken, "the line to be taken")

    def press_until(self, key, seen, what, tries=3):
        """Holds `key` down briefly, then waits for `seen()`. A key the
        program reads shows within a few frames; when a second's worth of
        frames has passed without it, the key was not seen: pressed again."""
        for _ in range(tries):
            self.hold(key)
            expired = self.deadline(1)
            while not expired():
                if seen():
                    return
                if self.proc.poll() is not None:
                    raise AssertionError("the program ended (status %s) while waiting for %s"
                                         % (self.proc.returncode, what))
                time.sleep(0.05)
        raise AssertionError("%s: not seen after %d presses of %s" % (what, tries, key))

    def wait_until(self, check, seconds, what):
        """Waits until `check()` gives a true value (returned), for at most
        `seconds` worth of the program's progress (see deadline)."""
        expired = self.deadline(seconds)
        while True:
            v = check()
            if v is not None and v is not False:
                return v
            if self.proc.poll() is not None:
                raise AssertionError("the program ended (status %s) while waiting for %s"
                                     % (self.proc.returncode, what))
            if expired():
                raise AssertionError("the program drew %s s worth of frames without %s"
                                     % (seconds * TIME_SCALE, what))
            time.sleep(0.1)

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
        """Waits for the program to end on its own; its exit status. Gives up
        once it has drawn `timeout` seconds' worth of frames meanwhile (see
        deadline): a program that goes on drawing has not ended."""
        expired = self.deadline(timeout)
        while self.proc.poll() is None:
            if expired():
                self.stop()
                raise AssertionError("the program did not end within %s s worth of frames" % timeout)
            time.sleep(0.05)
        return self.proc.returncode

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()

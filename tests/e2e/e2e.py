#!/usr/bin/python3
"""End-to-end checks of the real program under an X server (run inside
xvfb-run): keys through xdotool, pictures through ImageMagick's import, sound
through SDL's disk audio driver.

Usage: e2e.py CASE PATH-TO-zorvath
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from program import BLUE, FPS, TIME_SCALE, TITLE, YELLOW, ProgramBase, keyboard_repeat_on  # noqa: F401


class Program(ProgramBase):
    def window(self):
        geo = self.find_window(timeout=60)
        name = subprocess.run(["xdotool", "getwindowname", self.wid],
                              capture_output=True, text=True, check=True).stdout.strip()
        assert name == TITLE, name
        self.focus()
        return geo

    def type(self, text):
        # Key by key, each seen on the input line before the next.
        self.type_line(text)

    def shot(self):
        return Shot(self.root_pixels(), self.geo)

    def wait(self, timeout):
        rc = self.end(timeout)
        self.err.seek(0)
        self.out.seek(0)
        return rc, self.err.read(), self.out.read()


class Shot:
    """The root window's picture; pixels addressed relative to the window."""

    def __init__(self, raw, geo):
        self.raw = raw
        self.geo = geo

    def pixel(self, x, y):
        gx = self.geo["X"] + x
        gy = self.geo["Y"] + y
        i = (gy * 1024 + gx) * 3
        return tuple(self.raw[i:i + 3])

    def count(self, x0, y0, x1, y1, pred):
        return sum(1 for y in range(y0, y1) for x in range(x0, x1) if pred(self.pixel(x, y)))


def near(a, b, tol=40):
    return all(abs(p - q) <= tol for p, q in zip(a, b))


def grey(p, lo=60):
    return min(p) >= lo and max(p) - min(p) < 30


def wait_for(prog, check, timeout, what):
    """Waits until `check` holds for a picture of the screen; gives up after
    `timeout` seconds' worth of the program's frames (see deadline)."""
    prog.wait_until(lambda: check(prog.shot()) or None, timeout, what)


def wait_for_power_icon(prog):
    # Keys count only once the frame loop runs: wait for its first frame.
    wait_for(prog, lambda s: grey(s.pixel(410, 334)), 60, "the power icon")


def start_session(prog):
    prog.window()
    wait_for_power_icon(prog)
    prog.press_until("space", lambda: near(prog.shot().pixel(400, 400), BLUE, 5), "the console")


def commit(prog):
    prog.commit()


def enter(prog, line):
    prog.type(line)
    commit(prog)


def select_model_brain(prog):
    """Powers on, gives a name and selects the local-model brain; returns at
    the line prompt that follows."""
    start_session(prog)
    wait_for(prog, lambda s: prompt_at_row(s, 1), 60, "the name prompt")
    enter(prog, "ada")
    wait_for(prog, lambda s: line_prompt_row(s) is not None, 120, "the line prompt")
    row = line_prompt_row(prog.shot())
    enter(prog, ".brain 1")
    wait_for(prog, lambda s: (line_prompt_row(s) or 0) > row, 60, "the prompt after .brain 1")


def console_row_has_text(shot, row, color, x1=650):
    y = 120 + 20 * row
    return shot.count(10, y, x1, y + 16, lambda p: near(p, color, 30)) > 20


def prompt_at_row(shot, row):
    y = 120 + 20 * row
    return shot.count(0, y, 8, y + 16, lambda p: near(p, YELLOW, 30)) > 3


def audio_seconds_of_sound(path, stdout, start=0, end=None):
    """Seconds in the disk driver's file (from byte `start` to `end`) whose
    level is above silence."""
    fmt = "f32le"
    channels, rate = 2, 44100
    for line in stdout.splitlines():
        if "AUDIO: Format:" in line:
            parts = line.split("Format:")[1].split(",")
            fmt = parts[0].strip()
            channels = int(parts[1].split()[0])
            rate = int(parts[2].split()[0])
    frame_bytes = (4 if fmt == "f32le" else 2) * channels
    start -= start % frame_bytes
    data = open(path, "rb").read()[start:end]
    if fmt == "f32le":
        n = len(data) // 4
        samples = struct.unpack("<%df" % n, data[:n * 4])
        level = 0.01
    else:
        n = len(data) // 2
        samples = struct.unpack("<%dh" % n, data[:n * 2])
        level = 300
    frame = channels
    loud = 0
    block = rate // 100 * frame  # 10 ms blocks
    for i in range(0, len(samples) - block, block):
        if max(abs(v) for v in samples[i:i + block]) > level:
            loud += 1
    return loud / 100.0


# ---------------------------------------------------------------- cases

def case_power_icon(prog):
    geo = prog.window()
    assert (geo["WIDTH"], geo["HEIGHT"]) == (820, 615), geo
    cx, cy, r = 410, 307, 30.75
    wait_for_power_icon(prog)
    shot = prog.shot()
    # The ring's bottom, the stem above the centre; the centre and the top
    # gap either side of the stem stay black.
    assert grey(shot.pixel(cx, int(cy + r - 3))), shot.pixel(cx, int(cy + r - 3))
    assert grey(shot.pixel(cx, int(cy - r + 3))), shot.pixel(cx, int(cy - r + 3))
    assert shot.pixel(cx, cy) == (0, 0, 0), shot.pixel(cx, cy)
    assert shot.pixel(cx + 12, int(cy - r + 3)) == (0, 0, 0)
    assert shot.pixel(10, 10) == (0, 0, 0)
    prog.hold("Escape")
    rc, err, _ = prog.wait(15)
    assert rc == 0, (rc, err)
    assert "Shutting down...!" in err, err
    assert "LEAK" not in err, err


def case_space_starts(prog):
    start_session(prog)
    shot = prog.shot()
    # The banner box in white at the top left, the announcement on row 0.
    assert shot.count(10, 10, 30, 26, lambda p: p == (255, 255, 255)) > 5
    wait_for(prog, lambda s: console_row_has_text(s, 0, (255, 255, 255)), 10, "the announcement")
    # After the announcement is spoken, the name prompt follows on row 1.
    wait_for(prog, lambda s: prompt_at_row(s, 1), 60, "the name prompt")
    prog.hold("Escape")
    rc, err, out = prog.wait(15)
    assert rc == 0, (rc, err)
    assert "LEAK" not in err, err
    seconds = audio_seconds_of_sound(prog.audio, out)
    # The announcement is a sentence and a half: a few seconds of speech.
    assert 1.5 <= seconds <= 15, seconds


def case_escape_while_speaking(prog):
    start_session(prog)
    wait_for(prog, lambda s: console_row_has_text(s, 0, (255, 255, 255)), 10, "the announcement")
    prog.hold("Escape", 0.1)
    # Ended before drawing five seconds' worth of frames more.
    rc, err, _ = prog.wait(5)
    assert rc == 0, (rc, err)
    assert "Shutting down...!" in err, err
    assert "LEAK" not in err, err
    # The worker was still speaking: the program ended without waiting for
    # it, and what it uses was left alone.
    assert "the speech worker is still speaking" in err, err


def case_name_entry(prog):
    start_session(prog)
    wait_for(prog, lambda s: prompt_at_row(s, 1), 60, "the name prompt")
    # The announcement has been spoken: from here on only the typed letters
    # are heard, each echoed as it is typed.
    prog.wait_sound(0.5)
    before_typing = os.path.getsize(prog.audio)
    prog.type("ada")
    wait_for(prog, lambda s: s.count(10, 140, 40, 156, lambda p: near(p, YELLOW, 30)) > 20, 10,
             "the typed name")
    prog.wait_sound(1.5)  # the last letter's echo played out
    after_typing = os.path.getsize(prog.audio)
    shot = prog.shot()
    # Three letters of 8 pixels: nothing typed beyond them.
    assert shot.count(40, 140, 120, 156, lambda p: near(p, YELLOW, 30)) == 0
    commit(prog)
    # The intro group follows the announcement on the console.
    wait_for(prog, lambda s: console_row_has_text(s, 1, (255, 255, 255)), 20, "the intro")
    prog.hold("Escape")
    rc, err, out = prog.wait(15)
    assert rc == 0, (rc, err)
    letters = audio_seconds_of_sound(prog.audio, out, before_typing, after_typing)
    assert letters >= 0.2, letters


def help_row_has_text(shot, row, color=(255, 255, 255), x0=10, x1=650):
    y = 110 + 20 * row
    return shot.count(x0, y, x1, y + 16, lambda p: near(p, color, 30)) > 10


def footer_is_shown(shot):
    return shot.count(10, 580, 300, 596, lambda p: near(p, YELLOW, 30)) > 20


def check_help_page(prog, page_rows):
    shot = prog.shot()
    for row, has_text in enumerate(page_rows):
        assert help_row_has_text(shot, row) == has_text, (row, has_text)
    assert footer_is_shown(shot)
    return shot


def line_prompt_row(shot):
    rows = [r for r in range(2, 22) if prompt_at_row(shot, r)]
    return rows[0] if rows else None


def press_and_wait(prog, key, check, what):
    prog.press_until(key, lambda: check(prog.shot()), what)


def enter_session(prog):
    """Powers on, gives a name and waits for the line prompt; its row."""
    start_session(prog)
    wait_for(prog, lambda s: prompt_at_row(s, 1), 60, "the name prompt")
    prog.type("ada")
    commit(prog)
    wait_for(prog, lambda s: line_prompt_row(s) is not None, 120, "the line prompt")
    return line_prompt_row(prog.shot())


def case_session(prog):
    enter_session(prog)

    # The help pages: page 0 has an empty second row, page 2 an empty third.
    prog.type("help")
    commit(prog)
    wait_for(prog, footer_is_shown, 20, "help page 0")
    check_help_page(prog, [True, False, True, True, True, True, False, True, True])
    press_and_wait(prog, "m", lambda s: help_row_has_text(s, 0) and help_row_has_text(s, 1) is False
                   and help_row_has_text(s, 2) and not help_row_has_text(s, 0, x0=300), "help page 1")
    press_and_wait(prog, "m", lambda s: not help_row_has_text(s, 2) and help_row_has_text(s, 3),
                   "help page 2")
    press_and_wait(prog, "m", lambda s: not help_row_has_text(s, 3) and help_row_has_text(s, 2),
                   "help page 3")
    shot = prog.shot()
    # The keyword grid starts on row 4, five columns of 160 pixels.
    assert help_row_has_text(shot, 4, x1=160)
    assert help_row_has_text(shot, 4, x0=650, x1=810)
    prog.hold("x", 0.15)
    wait_for(prog, lambda s: line_prompt_row(s) is not None and not footer_is_shown(s), 20,
             "the console after help")

    # Bad language sets off the parity error: the screen floods, the sweep
    # plays, and the prompt returns below 21 lines.
    prog.type("damn")
    commit(prog)
    wait_for(prog, lambda s: all(console_row_has_text(s, r, (255, 255, 255)) for r in range(21)),
             20, "the flood")
    wait_for(prog, lambda s: prompt_at_row(s, 21), 60, "the prompt after the parity error")

    prog.type("quit")
    commit(prog)
    rc, err, out = prog.wait(30)
    assert rc == 0, (rc, err)
    assert "Shutting down...!" in err, err
    assert "LEAK" not in err, err
    # Announcement, intro, help's silence, the 4.5 s sweep with "PARITY".
    assert audio_seconds_of_sound(prog.audio, out) >= 8


def quit_cleanly(prog):
    prog.type("quit")
    commit(prog)
    rc, err, _ = prog.wait(30)
    assert rc == 0, (rc, err)
    assert "runtime error" not in err, err
    assert "LEAK" not in err, err


def prompt_below(prog, row, what):
    wait_for(prog, lambda s: (line_prompt_row(s) or 0) > row, 120, what)
    return line_prompt_row(prog.shot())


def case_empty_lines(prog):
    # Empty console lines are drawn every frame: ENTER on an empty input line
    # echoes one, and "say" with only blanks makes the doctor's text one.
    row = enter_session(prog)
    commit(prog)
    after_enter = prompt_below(prog, row, "the prompt after an empty line")
    shot = prog.shot()
    assert not console_row_has_text(shot, row, YELLOW), "the echo of an empty line is empty"
    # The doctor answers the empty line in between.
    assert console_row_has_text(shot, row + 1, (255, 255, 255))

    prog.type("say   ")
    commit(prog)
    after_say = prompt_below(prog, after_enter, "the prompt after saying blanks")
    shot = prog.shot()
    assert console_row_has_text(shot, after_enter, YELLOW), "the echo of the say line"
    assert after_say == after_enter + 2, (after_enter, after_say)
    assert not console_row_has_text(shot, after_enter + 1, (255, 255, 255))
    quit_cleanly(prog)


GREEN = (0, 228, 48)


def help_page_shown(shot):
    """Which help page is on the screen (by its empty rows), or None."""
    if not footer_is_shown(shot):
        return None
    rows = [help_row_has_text(shot, r) for r in range(5)]
    if rows[:3] == [True, False, True]:
        # Page 0's title runs past x = 300; page 1's is short.
        return 0 if help_row_has_text(shot, 0, x0=300) else 1
    if rows[:4] == [True, True, False, True]:
        return 2
    if rows == [True, True, True, False, True]:
        return 3
    return None


def overlay_shown(shot):
    return shot.count(120, 585, 320, 601, lambda p: near(p, GREEN, 30)) > 10


def case_help_keys(prog):
    # Modifier keys alone never leave the help pages, M turns the page in
    # either letter case, and the Left Shift overlay shows over them.
    row = enter_session(prog)
    prog.type("help")
    commit(prog)
    wait_for(prog, lambda s: help_page_shown(s) == 0, 20, "help page 0")

    subprocess.run(["xdotool", "keydown", "shift"], check=True)
    try:
        wait_for(prog, overlay_shown, 20, "the overlay over help")
        assert help_page_shown(prog.shot()) == 0
    finally:
        subprocess.run(["xdotool", "keyup", "shift"], check=True)
    wait_for(prog, lambda s: not overlay_shown(s), 20, "the overlay to go")

    # Shift+M: a capital M turns the page.
    subprocess.run(["xdotool", "keydown", "shift"], check=True)
    prog.hold("m", 0.2)
    subprocess.run(["xdotool", "keyup", "shift"], check=True)
    wait_for(prog, lambda s: help_page_shown(s) == 1, 20, "help page 1 after Shift+M")

    # Ctrl, Alt and Num Lock alone, then M with Caps Lock on.
    for key in ("ctrl", "alt", "Num_Lock", "Caps_Lock"):
        prog.hold(key, 0.2)
    prog.wait_frames(FPS)  # each key has been read by now
    assert help_page_shown(prog.shot()) == 1
    prog.hold("m", 0.2)
    wait_for(prog, lambda s: help_page_shown(s) == 2, 20, "help page 2 with Caps Lock on")
    prog.hold("Caps_Lock", 0.2)
    prog.hold("m", 0.2)
    wait_for(prog, lambda s: help_page_shown(s) == 3, 20, "help page 3")

    # Any other key returns to the console, with nothing typed; "help" was
    # echoed above the prompt.
    row += 1
    prog.hold("x", 0.2)
    wait_for(prog, lambda s: line_prompt_row(s) == row and not footer_is_shown(s), 20,
             "the console after help")
    prog.wait_frames(FPS // 2)
    shot = prog.shot()
    y = 120 + 20 * row
    assert shot.count(10, y, 200, y + 16, lambda p: near(p, YELLOW, 30)) == 0, "typed into the line"
    quit_cleanly(prog)


# The CRT pass's bend, as the shader computes it: a screen pixel's centre,
# in coordinates from -1 to 1, is moved outwards by this factor times the
# square of its distance from the centre; the picture is sampled there.
CRT_BEND = 0.05
SCREEN_W, SCREEN_H = 820, 615


def bent_picture_point(x, y):
    cx = 2 * (x + 0.5) / SCREEN_W - 1
    cy = 2 * (y + 0.5) / SCREEN_H - 1
    f = 1 + CRT_BEND * (cx * cx + cy * cy)
    return (cx * f + 1) / 2 * SCREEN_W, (cy * f + 1) / 2 * SCREEN_H


def banner_box_rows(shot):
    """Rows of the banner drawn white from end to end: the box lines."""
    return [y for y in range(0, 100)
            if shot.count(20, y, 700, y + 1, lambda p: p == (255, 255, 255)) > 600]


def box_line_gaps(shot, line_y):
    """Screen columns where the picture row `line_y` crosses the glass but no
    pixel that its footprint reaches shows any of its white."""
    gaps = []
    for x in range(0, SCREEN_W):
        reached = [y for y in range(0, 120) if line_y - 1 <= bent_picture_point(x, y)[1] <= line_y + 2]
        if not reached or not 24 <= bent_picture_point(x, reached[0])[0] <= 700:
            continue
        if max(shot.pixel(x, y)[0] for y in reached) < 40:
            gaps.append(x)
    return gaps


def case_crt_lines(prog):
    # The CRT pass bends (shrinks) the picture; every one-pixel row of it must
    # still show: the banner's box lines stay unbroken.
    enter_session(prog)
    rows = banner_box_rows(prog.shot())
    assert len(rows) >= 3, rows
    prog.type(".crt 1")
    # Taken once the picture bends (its corner goes black).
    prog.press_until("Return", lambda: prog.shot().pixel(2, 2) == (0, 0, 0), "the CRT pass")
    prog.wait_frames(FPS // 2)
    shot = prog.shot()
    for line_y in rows:
        gaps = box_line_gaps(shot, line_y)
        assert not gaps, "box line at picture row %d broken at screen columns %s" % (line_y, gaps[:20])
    # The bent picture is not for reading the input line: typed blind.
    prog.type_blind("quit")
    prog.hold("Return", 0.1)
    rc, err, _ = prog.wait(30)
    assert rc == 0, (rc, err)
    assert "LEAK" not in err, err


# 43 characters, every letter among them.
PANGRAM = "the quick brown fox jumps over the lazy dog"


def line_pattern(prog, row, length):
    """The input line as marks: '#' a character cell, '.' a blank one."""
    return "".join("#" if cell else "." for cell in prog.line_cells(row)[:length + 5])


def case_fast_typing(prog):
    # xdotool types 25 keys a second, each down for a moment only, mostly
    # shorter than a frame: every key arrives, in order, and the line shows
    # exactly what was typed.
    row = enter_session(prog)
    subprocess.run(["xdotool", "type", "--delay", "40", PANGRAM], check=True)
    try:
        prog.wait_until(lambda: prog.shows_typed(row, PANGRAM) or None, 10, "the whole line")
    except AssertionError:
        raise AssertionError("typed %r, the line shows %s" % (PANGRAM, line_pattern(prog, row, len(PANGRAM))))
    commit(prog)
    prompt_below(prog, row, "the answer to the typed line")
    quit_cleanly(prog)


def under_load(case):
    # Every processor kept busy twice over, for at most ten minutes.
    def run(prog):
        stress = subprocess.Popen(["stress-ng", "--cpu", str(2 * os.cpu_count()), "--timeout", "600", "--quiet"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            case(prog)
        finally:
            stress.terminate()
            stress.wait()
    return run


def xdotool(*args):
    subprocess.run(["xdotool"] + list(args), check=True)


class LineReader:
    """Reads the input line back as text, by the cells of characters it has
    seen shown for a line it knows."""

    def __init__(self, prog, row):
        self.prog, self.row, self.glyphs = prog, row, {}

    def learn(self, text):
        for c, cell in zip(text, self.prog.line_cells(self.row)):
            if cell:
                self.glyphs[cell] = c

    def read(self):
        cells = self.prog.line_cells(self.row)
        shown = "".join(self.glyphs.get(cell, "?") if cell else " " for cell in cells)
        return shown.rstrip()


def line_shown(prog, reader, what, want):
    """Waits for the input line to read `want` (and the cursor to stand after
    it). What it shows, said either way; a failure's description, or None."""
    def shown():
        return reader.read() == want and prog.cursor_column(reader.row) == len(want)
    try:
        prog.wait_until(lambda: shown() or None, 10, "the line %r" % want)
        print("%s: the line shows %r" % (what, want))
        return None
    except AssertionError:
        failure = "%s: the line shows %r, not %r" % (what, reader.read(), want)
        print(failure)
        return failure


def held_letters_among_presses(prog, reader):
    # "a" held past the repeat delay, then "b" held while it is, then "c"
    # pressed while both are: each goes down while the one before repeats.
    prog.type_line("i am hold ")
    xdotool("keydown", "a")
    try:
        time.sleep(0.6)
        xdotool("keydown", "b")
        time.sleep(0.6)
        xdotool("key", "c")
        time.sleep(0.3)
    finally:
        xdotool("keyup", "b", "keyup", "a")
    xdotool("type", "--delay", "40", " end")
    return line_shown(prog, reader, "keys held among presses", "i am hold abc end")


def first_key_after_held_backspace(prog, reader, text, word):
    # Backspace held until the line is empty and on for a while after, then
    # a word typed at once.
    prog.type_line(text)
    xdotool("keydown", "BackSpace")
    try:
        prog.wait_until(lambda: not any(prog.line_cells(reader.row)), 20, "the held Backspace to empty the line")
        time.sleep(0.5)
    finally:
        xdotool("keyup", "BackSpace")
    xdotool("type", "--delay", "40", word)
    return line_shown(prog, reader, "%r after a held Backspace" % word, word)


def shown_length(prog, row):
    cells = prog.line_cells(row)
    return max((i + 1 for i, cell in enumerate(cells) if cell), default=0)


def backspace_after_release(prog, reader):
    # Held for longer than its repeats, at 60 a second, take to outrun 30
    # frames a second: what the line loses after the key is let go. Shown
    # then are the frame on the screen, at most one more poll's repeat, and
    # the poll with the release, which carries the repeats before it.
    text = "thequickbrownfoxjumpsoverthelazydog" * 2
    prog.type_line(text)
    xdotool("keydown", "BackSpace")
    try:
        time.sleep(1.5)
    finally:
        xdotool("keyup", "BackSpace")
    at_release = shown_length(prog, reader.row)
    settled = None
    expired = prog.deadline(10)
    while not expired():
        prog.wait_frames(FPS // 2)
        now = shown_length(prog, reader.row)
        if now == settled:
            break
        settled = now
    report = ("Backspace held 1.5 s over %d characters: %d left when it was let go, %d after"
              % (len(text), at_release, settled))
    print(report)
    return settled, (report if at_release - settled > 2 else None)


def case_held_keys(prog):
    # Keys held down with the X server repeating them faster than the frames
    # come: every key comes out once, with its own character, and Backspace
    # stops when it is let go.
    row = enter_session(prog)
    keyboard_repeat_on(250, 60)
    reader = LineReader(prog, row)
    prog.type_line(PANGRAM)
    reader.learn(PANGRAM)
    prog.erase_line(row, len(PANGRAM) + 2)

    failures = [held_letters_among_presses(prog, reader)]
    prog.erase_line(row, 22)
    for text, word in (("delete all of this text", "fresh"), ("some text here", "zebra")):
        failures.append(first_key_after_held_backspace(prog, reader, text, word))
        prog.erase_line(row, 7)
    left, failure = backspace_after_release(prog, reader)
    failures.append(failure)
    prog.erase_line(row, left + 2)
    quit_cleanly(prog)
    failures = [f for f in failures if f]
    assert not failures, "\n".join(failures)


MISSING = {
    "missing_font": ("resources/fonts/MorePerfectDOSVGA.ttf", "error: LoadFont"),
    "missing_texture": ("resources/textures/DrZorvathMonitor.png", "error: LoadTexture"),
    "missing_shader": ("resources/shaders/330/crt.fs", "error: LoadShader"),
    "missing_pack": ("resources/json/zorvath_speech_pack.json", "error: FileNotFound"),
}


def run_missing(case, exe):
    rel, message = MISSING[case]
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy2(exe, tmp)
        shutil.copytree(os.path.join(os.path.dirname(exe), "resources"),
                        os.path.join(tmp, "resources"))
        os.remove(os.path.join(tmp, rel))
        # Started from elsewhere: the program finds its files by its own folder.
        prog = Program(os.path.join(tmp, os.path.basename(exe)), tmp)
        rc, err, _ = prog.wait(30)
        assert rc == 1, (rc, err)
        assert err.rstrip().endswith(message), err
        assert "LEAK" not in err, err


CASES = {
    "power_icon": case_power_icon,
    "space_starts": case_space_starts,
    "escape_while_speaking": case_escape_while_speaking,
    "name_entry": case_name_entry,
    "session": case_session,
    "empty_lines": case_empty_lines,
    "help_keys": case_help_keys,
    "crt_lines": case_crt_lines,
    "fast_typing": case_fast_typing,
    "fast_typing_loaded": under_load(case_fast_typing),
    "held_keys": case_held_keys,
    "held_keys_loaded": under_load(case_held_keys),
}


def main():
    case, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    if case in MISSING:
        run_missing(case, exe)
        print("ok", case)
        return
    with tempfile.TemporaryDirectory() as tmp:
        prog = Program(exe, tmp)
        try:
            CASES[case](prog)
        except BaseException:
            prog.stop()
            for name in ("stderr.txt",):
                sys.stderr.write(open(os.path.join(tmp, name)).read()[-3000:])
            raise
        finally:
            prog.stop()
    print("ok", case)


if __name__ == "__main__":
    main()

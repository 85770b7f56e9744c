#!/usr/bin/python3
"""One whole session of the real program, as a user meets it (run inside
xvfb-run): power on, the announcement, a name, the intro, five lines of talk,
the voice commands, the calculator, the help pages and "quit".

Keys go in through xdotool, pictures come from ImageMagick's import, and the
sound is SDL's disk audio driver's file: the device's mixed output, written in
real time, silence included, so the file's size when a reply starts and when
it has been spoken marks that reply's sound.

Where the words are fixed (the announcement, the calculator's answer) the
sound is also given to pocketsphinx with a small grammar; what it heard is
printed.

Usage: session.py PATH-TO-zorvath [--keep DIR]
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                                "intelligibility"))
import listener  # noqa: E402
from program import BLUE, YELLOW, ProgramBase, keyboard_repeat_off  # noqa: E402,F401

WHITE = (255, 255, 255)
SCREEN_W = 1024
MODEL = "/usr/share/pocketsphinx/model/en-us"

# The machine may be busy: every wait is for a condition, with a deadline far
# above what an idle machine needs.
SPEECH_DEADLINE = 240


class Program(ProgramBase):
    HOLD_SECONDS = 0.12
    current = None  # the program under test, for wait_for

    def __init__(self, exe, workdir):
        super().__init__(exe, workdir)
        Program.current = self

    def window(self):
        self.find_window()
        self.focus()

    def type(self, text):
        """Types into the input line, key by key, each seen on the line
        before the next (see ProgramBase.type_line)."""
        self.type_line(text)

    def enter_line(self, text):
        self.type(text)
        self.commit()

    def shot(self):
        return Shot(self.root_pixels(), self.geo)

    def audio_size(self):
        return os.path.getsize(self.audio) if os.path.exists(self.audio) else 0

    def stderr_text(self):
        with open(self.err_path) as f:
            return f.read()

    def wait(self, timeout):
        rc = self.end(timeout)
        self.out.close()
        self.err.close()
        return rc


class Shot:
    """The root window's picture; pixels addressed relative to our window."""

    def __init__(self, raw, geo):
        self.img = np.frombuffer(raw, dtype=np.uint8).reshape(-1, SCREEN_W, 3)
        self.geo = geo

    def region(self, x0, y0, x1, y1):
        gx, gy = self.geo["X"], self.geo["Y"]
        return self.img[gy + y0:gy + y1, gx + x0:gx + x1].astype(int)

    def pixel(self, x, y):
        return tuple(self.region(x, y, x + 1, y + 1)[0, 0])

    def count_near(self, x0, y0, x1, y1, color, tol=30):
        r = self.region(x0, y0, x1, y1)
        return int(np.all(np.abs(r - np.array(color)) <= tol, axis=2).sum())


def wait_for(what, check, timeout):
    """Waits until `check()` gives a true value (returned); gives up after
    `timeout` seconds' worth of the program's frames (see deadline)."""
    return Program.current.wait_until(lambda: check() or None, timeout, what)


def row_has_text(shot, row, color=WHITE):
    y = 120 + 20 * row
    return shot.count_near(10, y, 650, y + 16, color) > 20


def prompt_row(shot):
    """The console row that shows the input prompt, or None."""
    for row in range(0, 22):
        y = 120 + 20 * row
        if shot.count_near(0, y, 8, y + 16, YELLOW) > 3:
            return row
    return None


def help_footer(shot):
    return shot.count_near(10, 580, 300, 596, YELLOW) > 20


class Session:
    def __init__(self, prog):
        self.prog = prog
        self.marks = {}  # name -> (start byte, end byte) of the disk audio

    def spoken(self, name, action):
        """Runs `action` (which types a line) and waits until the doctor has
        answered it: the prompt goes away while he speaks and returns after.
        Keeps the audio bytes of the answer under `name`."""
        prog = self.prog
        start = prog.audio_size()
        action()
        # The prompt is away for as long as the doctor speaks, seconds.
        wait_for(name + ": the prompt to go", lambda: prompt_row(prog.shot()) is None, 60)
        wait_for(name + ": the prompt to return", lambda: prompt_row(prog.shot()) is not None,
                 SPEECH_DEADLINE)
        self.marks[name] = (start, prog.audio_size())
        return self.marks[name]


# ------------------------------------------------------------------ sound

class Audio:
    def __init__(self, path, stdout):
        m = re.search(r"AUDIO: Format: (\w+), (\d+) channels, (\d+) Hz", stdout)
        assert m, "no audio format line on standard output"
        self.fmt, self.channels, self.rate = m.group(1), int(m.group(2)), int(m.group(3))
        assert self.fmt in ("f32le", "s16le"), self.fmt
        assert self.channels == 2, "the device should be stereo: %d" % self.channels
        with open(path, "rb") as f:
            self.data = f.read()
        self.frame_bytes = (4 if self.fmt == "f32le" else 2) * self.channels

    def frames(self, start, end):
        start -= start % self.frame_bytes
        end -= end % self.frame_bytes
        buf = self.data[start:end]
        if self.fmt == "f32le":
            a = np.frombuffer(buf, dtype="<f4").astype(np.float64)
        else:
            a = np.frombuffer(buf, dtype="<i2").astype(np.float64) / 32768.0
        return a.reshape(-1, self.channels)

    def speech(self, mark, floor_db=-45.0):
        """The stretch of a mark between the first and last 10 ms block whose
        level is within `floor_db` of the loudest block: (left, right)."""
        x = self.frames(*mark)
        block = self.rate // 100
        n = len(x) // block
        assert n > 0, "no sound in %r" % (mark,)
        level = np.sqrt((x[:n * block] ** 2).mean(axis=1).reshape(n, block).mean(axis=1))
        peak = level.max()
        assert peak > 1e-4, "silence in %r" % (mark,)
        loud = np.nonzero(level >= peak * 10 ** (floor_db / 20))[0]
        seg = x[loud[0] * block:(loud[-1] + 1) * block]
        return seg[:, 0], seg[:, 1]

    def seconds_of_sound(self, mark):
        x = self.frames(*mark)
        block = self.rate // 100
        n = len(x) // block
        if n == 0:
            return 0.0
        peak = np.abs(x[:n * block]).reshape(n, -1).max(axis=1)
        return float((peak > 0.01).sum()) / 100.0

    def extent(self, mark):
        """Seconds from the first to the last sample that is not silence.
        The device writes exact zeros between sounds, and a reverb tail stays
        above one 16-bit step to its end, so this is the sound's length."""
        x = np.abs(self.frames(*mark)).max(axis=1)
        on = np.nonzero(x > 1e-6)[0]
        assert len(on), "silence in %r" % (mark,)
        return (on[-1] - on[0] + 1) / self.rate

    def pitch(self, mark):
        """Median fundamental over the voiced 40 ms frames, by
        autocorrelation in 70..400 Hz."""
        left, right = self.speech(mark, floor_db=-25.0)
        x = (left + right) / 2
        frame = int(self.rate * 0.04)
        lo, hi = int(self.rate / 400), int(self.rate / 70)
        f0 = []
        for i in range(0, len(x) - frame, frame // 2):
            w = x[i:i + frame] - x[i:i + frame].mean()
            e = float((w * w).sum())
            if e <= 0:
                continue
            ac = np.correlate(w, w, mode="full")[frame - 1:]
            lag = lo + int(np.argmax(ac[lo:hi]))
            if ac[lag] / e > 0.5:
                f0.append(self.rate / lag)
        assert len(f0) >= 5, "too few voiced frames in %r" % (mark,)
        return float(np.median(f0))

    def side_ratio(self, mark):
        left, right = self.speech(mark)
        return float(np.sqrt(((left - right) ** 2).mean()) / np.sqrt(((left + right) ** 2).mean()))

    def low_share(self, mark, corner=200.0):
        left, right = self.speech(mark)
        x = (left + right) / 2
        spec = np.abs(np.fft.rfft(x)) ** 2
        freqs = np.fft.rfftfreq(len(x), 1.0 / self.rate)
        return float(spec[freqs < corner].sum() / spec.sum())

    def wav16k(self, mark, path):
        """The mark as a 16 kHz mono file for the recogniser."""
        left, right = self.speech(mark)
        raw = path + ".f32"
        ((left + right) / 2).astype("<f4").tofile(raw)
        subprocess.run(["sox", "-V1", "-t", "f32", "-r", str(self.rate), "-c", "1", raw,
                        "-r", "16000", "-b", "16", path], check=True)
        os.remove(raw)


def write_grammar(grammar, workdir, name):
    gram = os.path.join(workdir, name + ".gram")
    with open(gram, "w") as g:
        g.write("#JSGF V1.0;\ngrammar check;\npublic <s> = " + grammar + " ;\n")
    return gram


def on_common_footing(wav, name):
    """The sound as the intelligibility bench's listener hears every voice:
    at a common speech level, over a faint noise floor, silence trimmed."""
    x = listener.trimmed(listener.with_noise(listener.normalise(listener.read_audio(wav)), name))
    listener.write_wav(wav, x)


def talker_model(wavs, grammar, workdir):
    """A copy of the acoustic model that starts from this voice's cepstral
    mean, estimated over several of the session's replies: pocketsphinx
    hardly adapts within one short file."""
    gram = write_grammar(grammar, workdir, "talker")
    estimates = []
    for i, wav in enumerate(wavs):
        x = listener.normalise(listener.read_audio(wav))
        estimates.append(listener.talker_mean(x, "talker%d" % i, wav + ".t.wav", gram, listener.DICT))
    mean = listener.pooled_mean(estimates)
    return listener.adapted_model(os.path.join(workdir, "hmm"), mean) if mean else listener.HMM


def recognise(wav, grammar, workdir, name, hmm=listener.HMM):
    """What pocketsphinx hears in `wav`, constrained to the JSGF rule `grammar`."""
    on_common_footing(wav, name)
    words, _ = listener.decode(wav, write_grammar(grammar, workdir, name), listener.DICT, hmm=hmm,
                               wip=listener.FREE_ORDER_WIP)
    return " ".join(words)


# ------------------------------------------------------------------ the session

TALK = [
    "i feel sad today",
    "my mother never listens to me",
    "you are just a computer",
    "i remember my first dog",
    "why do you ask",
]
SAY = "say hello, how are you today"


def run_session(prog):
    s = Session(prog)
    prog.window()
    # Keys count only once the frame loop runs: its first frame shows the
    # power icon.
    wait_for("the power icon", lambda: min(prog.shot().pixel(410, 334)) >= 60, 120)

    # Power on: the console, the announcement on row 0, spoken; then the name
    # prompt on row 1.
    s.spoken("announce", lambda: prog.press_until(
        "space", lambda: prog.shot().count_near(380, 380, 420, 420, BLUE, 5) > 1000, "the console"))
    shot = prog.shot()
    assert shot.count_near(380, 380, 420, 420, BLUE, 5) > 1000, "the console is not blue"
    assert row_has_text(shot, 0), "the announcement is not on row 0"
    assert prompt_row(shot) == 1, prompt_row(shot)

    # The name: each letter is echoed aloud as it is typed. A letter's echo
    # stops the one before it, so how much of each is heard depends on the
    # typing's pace against the machine's: each letter is awaited on the line
    # and its echo played out before the next key.
    start = prog.audio_size()
    row = prog.wait_until(lambda: prog.input_row(), 60, "the name prompt")
    for i, c in enumerate("ada"):
        prog.press(c)
        wait_for("letter %d of the name" % (i + 1), lambda: bool(prog.line_cells(row)[i]), 30)
        prog.wait_sound(0.5)
    wait_for("the typed name", lambda: prog.shot().count_near(10, 140, 40, 156, YELLOW) > 20, 30)
    prog.wait_sound(1.0)  # the last letter's echo played out
    s.marks["letters"] = (start, prog.audio_size())

    # The intro: four lines of the doctor's, then the line prompt.
    s.spoken("intro", prog.commit)
    shot = prog.shot()
    assert all(row_has_text(shot, r) for r in range(1, 5)), "the intro is not on rows 1 to 4"
    assert prompt_row(shot) == 5, prompt_row(shot)

    # Five lines of talk, each answered by the rule brain on screen and aloud.
    for i, line in enumerate(TALK):
        before = prog.shot()
        s.spoken("talk%d" % i, lambda: prog.enter_line(line))
        after = prog.shot()
        assert (before.region(0, 100, 820, 560) != after.region(0, 100, 820, 560)).any(), \
            "the console did not change for %r" % line
        # The doctor's answer (white) stands right above the prompt.
        assert row_has_text(after, prompt_row(after) - 1), "no answer shown for %r" % line

    # The voice commands, each followed by the same line spoken again.
    s.spoken("say_default", lambda: prog.enter_line(SAY))
    for command, name in ((".pitch 8", "say_pitch8"), (".reverb 5", "say_reverb5"),
                          (".stereo 5", "say_stereo5"), (".bass 0", "say_bass0"),
                          (".bass 5", "say_bass5")):
        s.spoken(command, lambda: prog.enter_line(command))
        s.spoken(name, lambda: prog.enter_line(SAY))

    # The calculator, answered in words.
    s.spoken("calc", lambda: prog.enter_line("calc 2+2"))
    # No reader of the screen's text is at hand: the answer's row must hold
    # text as wide as its 20 characters of 8 pixels, and nothing beyond.
    shot = prog.shot()
    row = prompt_row(shot) - 1
    y = 120 + 20 * row
    assert shot.count_near(10, y, 10 + 20 * 8, y + 16, WHITE) > 40, "no calculator answer on row %d" % row
    assert shot.count_near(10 + 21 * 8, y, 650, y + 16, WHITE) == 0, "the calculator answer is too long"

    # The help pages, and back to the console with any other key.
    prog.type("help")
    prog.press_until("Return", lambda: help_footer(prog.shot()), "help page 0")
    shot = prog.shot()
    assert shot.count_near(10, 110, 650, 126, WHITE) > 10, "help page 0 has no first row"
    prog.press_until("m", lambda: help_footer(prog.shot()) and
                     (prog.shot().region(0, 100, 820, 560) != shot.region(0, 100, 820, 560)).any(),
                     "help page 1")
    prog.press_until("x", lambda: not help_footer(prog.shot()) and prompt_row(prog.shot()) is not None,
                     "the console after help")

    # Quit: no answer is spoken, the program ends cleanly.
    prog.enter_line("quit")
    rc = prog.wait(120)
    err = prog.stderr_text()
    assert rc == 0, (rc, err[-3000:])
    assert "Shutting down...!" in err, err[-3000:]
    assert "LEAK" not in err, err[-3000:]
    with open(prog.out_path) as f:
        stdout = f.read()
    return s, Audio(prog.audio, stdout)


def check_sound(s, audio, workdir):
    report = {}
    # The announcement is a sentence and a half; each letter a short word.
    report["announce_s"] = audio.seconds_of_sound(s.marks["announce"])
    assert 1.5 <= report["announce_s"] <= 20, report
    report["letters_s"] = audio.seconds_of_sound(s.marks["letters"])
    assert report["letters_s"] >= 0.2, report
    report["intro_s"] = audio.seconds_of_sound(s.marks["intro"])
    assert report["intro_s"] >= 2.0, report
    for i in range(len(TALK)):
        report["talk%d_s" % i] = audio.seconds_of_sound(s.marks["talk%d" % i])
        assert report["talk%d_s" % i] >= 0.4, report

    # Each setting changes the same line's sound the way it should.
    p0, p8 = audio.pitch(s.marks["say_default"]), audio.pitch(s.marks["say_pitch8"])
    report["pitch_hz"] = (round(p0, 1), round(p8, 1))
    assert p8 > p0 * 1.08, report
    d1, d5 = audio.extent(s.marks["say_pitch8"]), audio.extent(s.marks["say_reverb5"])
    report["reverb_sound_s"] = (round(d1, 3), round(d5, 3))
    # The same line: the tail grows from 300 ms to 900 ms.
    assert 0.5 <= d5 - d1 <= 0.7, report
    r4, r5 = audio.side_ratio(s.marks["say_reverb5"]), audio.side_ratio(s.marks["say_stereo5"])
    report["side_ratio"] = (round(r4, 4), round(r5, 4))
    assert r5 > r4 * 1.1, report
    b0, b5 = audio.low_share(s.marks["say_bass0"]), audio.low_share(s.marks["say_bass5"])
    report["low_share"] = (round(b0, 4), round(b5, 4))
    assert b5 > b0 * 1.3, report

    # The recogniser on the fixed sentences: the announcement's last four
    # words among distractors, and the calculator's answer among other sums.
    announce_words = ("( doctor | by | please | enter | your | name | age | tell | me | "
                      "hello | open | the | door | my | leave | now )+")
    replies = []
    for mark in ["intro"] + ["talk%d" % i for i in range(len(TALK))]:
        replies.append(os.path.join(workdir, mark + ".wav"))
        audio.wav16k(s.marks[mark], replies[-1])
    hmm = talker_model(replies, announce_words, workdir)
    wav = os.path.join(workdir, "announce.wav")
    audio.wav16k(s.marks["announce"], wav)
    heard = recognise(wav, announce_words, workdir, "announce", hmm)
    report["heard_announcement"] = heard
    # Other replies, given the same grammar, are heard as other runs of these
    # words; the three in order are the announcement's.
    assert "enter your name" in heard, report
    wav = os.path.join(workdir, "calc.wav")
    audio.wav16k(s.marks["calc"], wav)
    number = "( one | two | three | four | five | six | seven | eight | nine | zero )"
    heard = recognise(wav, "%s ( plus | minus | times | divided by ) %s equals to %s" % (number, number, number),
                      workdir, "calc", hmm)
    report["heard_calc"] = heard
    # Our 8 kHz voice is not always heard right by a recogniser trained on
    # wide-band speech: one word of the six may differ.
    expected = "two plus two equals to four".split()
    words = heard.split()
    assert len(words) == len(expected) and sum(a != b for a, b in zip(words, expected)) <= 1, report
    return report


def main():
    exe = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    tmp = tempfile.mkdtemp(prefix="zv-session-")
    prog = Program(exe, tmp)
    ok = False
    try:
        s, audio = run_session(prog)
        with open(os.path.join(tmp, "marks.json"), "w") as f:
            json.dump(s.marks, f)
        report = check_sound(s, audio, tmp)
        for k, v in report.items():
            print("%s: %s" % (k, v))
        ok = True
    finally:
        if not ok and prog.proc.poll() is None:
            subprocess.run(["import", "-window", "root", os.path.join(tmp, "failure.png")], check=False)
        prog.stop()
        if not ok:
            with open(prog.err_path) as f:
                sys.stderr.write(f.read()[-4000:])
        if keep:
            shutil.copytree(tmp, keep, dirs_exist_ok=True)
        shutil.rmtree(tmp, ignore_errors=True)
    print("ok session")


if __name__ == "__main__":
    main()

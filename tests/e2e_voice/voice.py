#!/usr/bin/python3
"""What the doctor says when a reply is hard to say, with the real program
under a virtual X server: a reply the voice cannot speak, and a local model
(a fake one, served here on the port the program calls) whose replies carry
typography, emoji and voice markup.

Run through tests/e2e/own_network.py (see CMakeLists.txt): where the machine
allows, the model's port is then this test's alone.

Usage: voice.py CASE PATH-TO-zorvath [PATH-TO-zsay]
CASE: unspeakable | model | stopped | numbers
(stopped takes the program built with a failing worker queue, zorvath_queue_fault;
numbers also the say tool, which gives each reply's full length)
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e_session"))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import session as S  # noqa: E402
from model_server import FakeModel  # noqa: E402,F401


def start_session(prog, s):
    prog.window()
    S.wait_for("the power icon", lambda: min(prog.shot().pixel(410, 334)) >= 60, 120)
    s.spoken("announce", lambda: prog.press_until(
        "space", lambda: prog.shot().count_near(380, 380, 420, 420, S.BLUE, 5) > 1000, "the console"))
    prog.type("ada")
    s.spoken("intro", prog.commit)


def answered(prog, s, name, line):
    """Clears the console, types `line` and waits until the input line is
    back below the echo and the answer; keeps the sound of the answer under
    `name`. (On a cleared console the rows count from the top, whatever came
    before.)"""
    prog.enter_line(".clear")
    S.wait_for("the console cleared", lambda: S.prompt_row(prog.shot()) == 0, 60)
    start = prog.audio_size()
    prog.enter_line(line)
    S.wait_for(name + ": the input line back below the answer",
               lambda: (S.prompt_row(prog.shot()) or 0) >= 2, S.SPEECH_DEADLINE)
    s.marks[name] = (start, prog.audio_size())


def quit_cleanly(prog):
    prog.enter_line("quit")
    rc = prog.wait(120)
    err = prog.stderr_text()
    assert rc == 0, (rc, err[-3000:])
    assert "LEAK" not in err, err[-3000:]
    with open(prog.out_path) as f:
        return err, f.read()


def case_unspeakable(prog):
    # A model reply of sixty capital Ws, spelled letter by letter, is more
    # than the voice can read as one word: the answer is shown, the failure
    # logged, and the input line comes back all the same.
    model = FakeModel(["W" * 60])
    try:
        s = S.Session(prog)
        start_session(prog, s)
        answered(prog, s, "brain", ".brain 1")
        answered(prog, s, "unspeakable", "one")
        assert "error: ZorvathSayFailed" in prog.stderr_text(), prog.stderr_text()[-2000:]
        # The doctor still speaks after it.
        answered(prog, s, "after", "calc 2+2")
        err, out = quit_cleanly(prog)
    finally:
        model.close()
    audio = S.Audio(prog.audio, out)
    after = audio.seconds_of_sound(s.marks["after"])
    print("unspeakable: sound of the next answer %.2f s" % after)
    assert after >= 0.5, after


def case_stopped(prog):
    """Run with the program whose worker queue fails on a text holding
    "queue fault": the worker stops for good, and the session goes on."""
    s = S.Session(prog)
    start_session(prog, s)
    # The echo on row 0; then, instead of the answer, the line saying the
    # voice has stopped on row 1, and the input line back below it.
    answered(prog, s, "fault", "say queue fault")
    shot = prog.shot()
    assert S.row_has_text(shot, 1), "no line about the stopped voice"
    assert "error: OutOfMemory" in prog.stderr_text(), prog.stderr_text()[-2000:]
    # Replies are still shown, now without a voice.
    answered(prog, s, "silent", "calc 2+2")
    assert S.row_has_text(prog.shot(), 1), "no answer shown after the voice stopped"
    err, out = quit_cleanly(prog)
    audio = S.Audio(prog.audio, out)
    silent = audio.seconds_of_sound(s.marks["silent"])
    print("stopped: sound of the answer after the voice stopped %.2f s" % silent)
    assert silent == 0.0, silent


TYPOGRAPHIC = ("\u201cI\u2019m here to help you today,\u201d he said \u2014 calmly\u2026 "
               "You seem tense. \U0001F60A Tell me more. Why now? I\u2019m listening.")
PLAIN = ("\"I'm here to help you today,\" he said - calmly... "
         "You seem tense. Tell me more. Why now? I'm listening.")


def case_model(prog):
    replies = [TYPOGRAPHIC, PLAIN, "<<D9 pause.", PLAIN, "<<S0 slow speech never closed.", PLAIN]
    model = FakeModel(replies)
    try:
        s = S.Session(prog)
        start_session(prog, s)
        answered(prog, s, "brain", ".brain 1")
        lines = ["one", "two", "three", "four", "five", "six"]
        names = ["typographic", "plain", "pause", "plain_after_pause", "slow", "plain_after_slow"]
        for line, name in zip(lines, names):
            answered(prog, s, name, line)
        assert model.asked == len(replies), model.asked
        err, out = quit_cleanly(prog)
    finally:
        model.close()
    audio = S.Audio(prog.audio, out)
    length = {name: audio.extent(s.marks[name]) for name in names}
    for name in names:
        print("%s: %.3f s" % (name, length[name]))
    plain = length["plain"]
    assert plain >= 4.0, length
    # Every sentence of the typographic reply is heard: as long as its plain form.
    assert abs(length["typographic"] - plain) <= 0.05 * plain, length
    # What the model's markup would have opened does not outlive its reply.
    for name in ("plain_after_pause", "plain_after_slow"):
        assert abs(length[name] - plain) <= 0.05 * plain, (name, length)


def plain_decimal(x):
    """A float as the calculator writes it: its shortest round-trip digits,
    padded with zeros to a whole number."""
    mantissa, exponent = ("%r" % x).split("e+")
    digits = mantissa.replace(".", "")
    return digits + "0" * (int(exponent) + 1 - len(digits))


def zsay_seconds(zsay, text):
    """Seconds of the plain voice's WAV for `text`, by the say tool."""
    import wave
    with tempfile.TemporaryDirectory(prefix="zv-zsay-") as tmp:
        out = os.path.join(tmp, "out.wav")
        subprocess.run([zsay, "-o", out, text], check=True, capture_output=True)
        with wave.open(out) as w:
            return w.getnframes() / w.getframerate()


def case_numbers(prog, zsay):
    """Long numbers, read digit by digit, are spoken whole with the rest of
    their reply: a calculator answer of 78 digits, one of 121, and a model
    reply holding 130."""
    digits130 = "".join(str((i * 7 + 3) % 10) for i in range(130))
    model_reply = "Here it is: %s. That is the whole number." % digits130
    model = FakeModel([model_reply])
    try:
        s = S.Session(prog)
        start_session(prog, s)
        answered(prog, s, "two_to_256", "what is 2^256")
        answered(prog, s, "ten_to_120", "calc 10^120")
        answered(prog, s, "brain", ".brain 1")
        answered(prog, s, "model", "one")
        err, out = quit_cleanly(prog)
    finally:
        model.close()
    assert "ZorvathSayFailed" not in err, err[-2000:]
    audio = S.Audio(prog.audio, out)
    replies = {
        "two_to_256": "2 TO THE POWER OF 256 EQUALS TO " + plain_decimal(2.0 ** 256),
        "ten_to_120": "10 TO THE POWER OF 120 EQUALS TO " + plain_decimal(10.0 ** 120),
        "model": model_reply,
    }
    for name, text in replies.items():
        heard = audio.extent(s.marks[name])
        said = zsay_seconds(zsay, text)
        print("%s: %.2f s heard, %.2f s for the whole text" % (name, heard, said))
        # The whole reply, and only one reverb tail more.
        assert said > 20.0, (name, said)
        assert abs(heard - said) <= 0.05 * said, (name, heard, said)


CASES = {"unspeakable": case_unspeakable, "model": case_model, "stopped": case_stopped,
         "numbers": case_numbers}


def run_case(cases, argv):
    """Runs the case argv[1] of `cases` on the program argv[2], with any
    further arguments after the program; the program's last words go to
    stderr when the case fails."""
    case, exe = argv[1], os.path.abspath(argv[2])
    extra = argv[3:]  # numbers: the say tool
    S.keyboard_repeat_off()
    with tempfile.TemporaryDirectory(prefix="zv-voice-") as tmp:
        prog = S.Program(exe, tmp)
        ok = False
        try:
            cases[case](prog, *extra)
            ok = True
        finally:
            prog.stop()
            if not ok:
                sys.stderr.write(prog.stderr_text()[-3000:])
    print("ok", case)


def main():
    run_case(CASES, sys.argv)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""A local model's reply cannot steer the doctor's voice, and what it shows is
what it says: the real program under a virtual X server, with a fake model
server on the port the program calls.

  markup: replies that try to open a voice command in ways a one-pass strip
          or the speech fold would let through; the plain reply after each is
          exactly as long as the plain reply after no markup at all.
  nul:    a reply with a NUL (and a bell) in its JSON shows and sounds the
          same as the reply without them.

Run through tests/e2e/own_network.py (see CMakeLists.txt), like voice.py.
Usage: model_markup.py CASE PATH-TO-zorvath      CASE: markup | nul
"""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import voice as V  # noqa: E402
from voice import S  # noqa: E402

PLAIN = "Tell me more about that. Why do you feel this way today? I am listening."

# Each would hold the voice back (D9: a pause of seconds) or slow it down
# (S0) for every later reply if it reached the synthesizer.
BYPASSES = {
    "pair_removed": "<>><D9 pause.",
    "zero_width": "<\u200b<D9 pause.",
    "soft_hyphen": "<\u00ad<D9 pause.",
    "combining": "<\u0301<D9 pause.",
    "slow": "<<S0 slow speech never closed.",
    "pause": "<<D9 pause.",
}

# Seconds two sounds of the same samples may differ by in the captured
# audio: a few frames of the device, far below one phoneme.
SAME_LENGTH = 0.01


def run_with_model(prog, replies, lines_and_names, on_answer=None):
    model = V.FakeModel(replies)
    try:
        s = S.Session(prog)
        V.start_session(prog, s)
        V.answered(prog, s, "brain", ".brain 1")
        for line, name in lines_and_names:
            V.answered(prog, s, name, line)
            if on_answer:
                on_answer(name)
        assert model.asked == len(replies), model.asked
        _, out = V.quit_cleanly(prog)
    finally:
        model.close()
    return S.Audio(prog.audio, out), s.marks


def case_markup(prog):
    replies = [PLAIN]
    steps = [("first", "plain")]
    for i, (name, text) in enumerate(BYPASSES.items()):
        replies += [text, PLAIN]
        steps += [("line %d" % (2 * i + 2), name), ("line %d" % (2 * i + 3), "after_" + name)]
    audio, marks = run_with_model(prog, replies, steps)
    length = {name: audio.extent(marks[name]) for _, name in steps}
    for _, name in steps:
        print("%s: %.4f s" % (name, length[name]))
    plain = length["plain"]
    assert plain >= 3.0, length
    for name in BYPASSES:
        assert abs(length["after_" + name] - plain) <= SAME_LENGTH, (name, length)
        # The reply itself is spoken as its words: no pause of seconds.
        assert length[name] < plain, (name, length)


def answer_row_mask(shot):
    """Which pixels of console row 1 (the answer, under the echo of the
    line on a cleared console) show the doctor's white text."""
    r = shot.region(0, 140, 820, 156)
    return np.all(np.abs(r - np.array(S.WHITE)) <= 30, axis=2)


def case_nul(prog):
    with_nul = "Hello\u0000 there, how are\u0007 you today?"
    without = "Hello there, how are you today?"
    rows = {}

    def keep_row(name):
        rows[name] = answer_row_mask(prog.shot())

    audio, marks = run_with_model(prog, [with_nul, without], [("one", "nul"), ("two", "plain")],
                                  keep_row)
    shown = {name: int(rows[name].sum()) for name in rows}
    length = {name: audio.extent(marks[name]) for name in rows}
    print("shown pixels %s, sound %s" % (shown, length))
    assert shown["plain"] > 100, shown
    assert np.array_equal(rows["nul"], rows["plain"]), shown
    assert abs(length["nul"] - length["plain"]) <= SAME_LENGTH, length


CASES = {"markup": case_markup, "nul": case_nul}


def main():
    V.run_case(CASES, sys.argv)


if __name__ == "__main__":
    main()

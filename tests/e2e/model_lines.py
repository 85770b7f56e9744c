#!/usr/bin/python3
"""The local-model brain's replies on the console, with the real program under
a virtual X server and a stand-in model server on the port the program calls.

  rows:  a reply with line breaks (LF, CRLF, an empty line, a markdown list)
         is shown one row per line, and the input prompt below it is clear.
  retry: a line whose exchange failed (no server listening) is sent again
         when it is typed again once the server is up, not taken for a repeat.

Run through own_network.py (see CMakeLists.txt), so that the stand-in server
can take the program's built-in address (see model_server.py).
Usage: model_lines.py CASE PATH-TO-zorvath      CASE: rows | retry
"""
import json
import os
import sys
import tempfile

from e2e import Program, commit, console_row_has_text, enter, line_prompt_row, prompt_at_row, select_model_brain, wait_for
from model_server import FakeModel

WHITE = (255, 255, 255)
LISTED = "Here is a list:\n- one\r\n- two\n\n1. three"
# The rows it takes under the echo of the line: the empty line between the
# list's two parts is a row without text.
LISTED_ROWS = [True, True, True, False, True]


def model_session(prog):
    """Powers on, gives a name, selects the model brain and clears the
    console: the next line typed is echoed on row 0."""
    select_model_brain(prog)
    enter(prog, ".clear")
    wait_for(prog, lambda s: prompt_at_row(s, 0), 60, "the cleared console")


def rows_with_text(shot, first, count):
    return [console_row_has_text(shot, r, WHITE, x1=800) for r in range(first, first + count)]


def white_below(shot, row):
    """White pixels on console row `row` (the prompt's) and under it, down to
    the screen's foot; the blinking cursor, two pixels high under the row's
    characters, is left out."""
    y0 = 120 + 20 * row
    white = lambda p: p == WHITE  # noqa: E731
    return shot.count(0, y0, 810, y0 + 16, white) + shot.count(0, y0 + 20, 810, 615, white)


def answer_shown_below(prog, echo_row, rows):
    """Waits for the prompt under the echo on `echo_row` and `rows` rows of
    answer; what the screen shows if it never comes."""
    want = echo_row + 1 + rows
    try:
        wait_for(prog, lambda s: prompt_at_row(s, want), 60, "the prompt on row %d" % want)
    except AssertionError:
        shot = prog.shot()
        raise AssertionError("the prompt is on row %s, not %d; rows with text under the echo: %s"
                             % (line_prompt_row(shot), want, rows_with_text(shot, echo_row + 1, 8)))
    return want


def case_rows(prog):
    model = FakeModel([LISTED])
    try:
        model_session(prog)
        enter(prog, "give me a list")
        prompt = answer_shown_below(prog, 0, len(LISTED_ROWS))
    finally:
        model.close()
    shot = prog.shot()
    shown = rows_with_text(shot, 1, len(LISTED_ROWS))
    print("rows under the echo with text:", shown, "prompt on row", prompt)
    assert shown == LISTED_ROWS, shown
    assert white_below(shot, prompt) == 0, "the answer is drawn over the prompt or under it"


def case_retry(prog):
    model_session(prog)
    line = "hello there"
    enter(prog, line)
    # The unreachable reply is 84 characters: two rows.
    answer_shown_below(prog, 0, 2)
    model = FakeModel(["Hello to you too."])
    try:
        enter(prog, line)
        answer_shown_below(prog, 3, 1)
    finally:
        model.close()
    heard = [[m["content"] for m in json.loads(b)["messages"] if m["role"] == "user"] for b in model.bodies]
    print("the user lines of each request that reached the model:", heard)
    # Once: the failed line is not in the conversation.
    assert heard == [[line]], heard
    assert console_row_has_text(prog.shot(), 4, WHITE), "no answer under the line"


CASES = {"rows": case_rows, "retry": case_retry}


def main():
    case, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as tmp:
        prog = Program(exe, tmp)
        try:
            CASES[case](prog)
            prog.type("quit")
            commit(prog)
            rc, err, _ = prog.wait(30)
            assert rc == 0, (rc, err)
            assert "LEAK" not in err, err
        except BaseException:
            prog.stop()
            sys.stderr.write(open(os.path.join(tmp, "stderr.txt")).read()[-3000:])
            raise
        finally:
            prog.stop()
    print("ok", case)


if __name__ == "__main__":
    main()

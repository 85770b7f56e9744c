#!/usr/bin/python3
"""The window while the local-model brain waits for a server that never
answers. The main thread is inside the exchange for as long as the server
keeps quiet (up to five minutes); all the while the window must go on being
drawn, and ESC or a close request must end the program as promptly, and in
the same way, as at any other time.

Run through own_network.py, so that the stand-in server can take the
program's built-in address (see model_server.py):
  own_network.py xvfb-run -a -s "-screen 0 1024x768x24" model_wait.py CASE PATH-TO-zorvath
CASE is "escape" or "close".
"""
import os
import subprocess
import sys
import tempfile

from e2e import Program, enter, near, select_model_brain, wait_for
from model_server import SilentModelServer

OVERLAY_GREEN = (0, 228, 48)


def overlay_shown(shot):
    """The debug overlay's state name, drawn in green at (120, 585) while
    Left Shift is held."""
    return shot.count(120, 585, 420, 601, lambda p: near(p, OVERLAY_GREEN, 40)) > 20


def ask_the_silent_model(prog, server):
    """A session up to a line for the local-model brain, and proof that the
    window is still alive while the exchange waits."""
    select_model_brain(prog)
    enter(prog, "hello")
    request = server.wait_for_request(30, prog.deadline(30))
    assert request.startswith(b"POST /api/chat ") and b'"content":"hello"' in request, request[:400]

    # Left Shift held shows the overlay: the window reads its keys and draws
    # while the model thinks.
    subprocess.run(["xdotool", "keydown", "Shift_L"], check=True)
    try:
        wait_for(prog, overlay_shown, 10, "the overlay while the model thinks")
    finally:
        subprocess.run(["xdotool", "keyup", "Shift_L"], check=True)
    wait_for(prog, lambda s: not overlay_shown(s), 10, "the overlay to go with Left Shift")


def ends_promptly(prog, how):
    frames = prog.frames()
    how()
    # Promptly: before the program has drawn five seconds' worth of frames
    # more (a program still waiting for the model goes on drawing).
    rc, err, _ = prog.wait(5)
    print("ended %s frames after the request to end" % (prog.frames() - frames))
    assert rc == 0, (rc, err)
    assert "Shutting down...!" in err, err
    assert "LEAK" not in err, err
    # Given up, not failed: no "failed to reach" line, no error.
    assert "ollama" not in err and "error" not in err, err


CASES = {
    "escape": lambda prog: ends_promptly(prog, lambda: prog.hold("Escape", 0.1)),
    "close": lambda prog: ends_promptly(prog, prog.ask_to_close),
}


def main():
    case, exe = sys.argv[1], os.path.abspath(sys.argv[2])
    server = SilentModelServer()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            prog = Program(exe, tmp)
            try:
                ask_the_silent_model(prog, server)
                CASES[case](prog)
            except BaseException:
                prog.stop()
                sys.stderr.write(open(os.path.join(tmp, "stderr.txt")).read()[-3000:])
                raise
            finally:
                prog.stop()
    finally:
        server.stop()
    print("ok", case)


if __name__ == "__main__":
    main()

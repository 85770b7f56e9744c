#!/usr/bin/python3
"""Where the say tool's WAV goes, and what a user is told when it cannot go
there.

- A path that cannot be written is reported with its reason before the
  text is even read: zsay is given standard input that never ends, and must
  not wait for it.
- A write that fails (a full device, a file-size limit) names its reason,
  exits 1, and leaves neither a broken WAV nor a temporary file; a file that
  was at the path stays as it was. So does a zsay killed while it writes.
- A pipe gets the same bytes as a file, header lengths included; a symbolic
  link is written through, and stays a link.

    zsay_output_test.py ZSAY
"""
import errno
import os
import re
import resource
import signal
import subprocess
import sys
import tempfile
import time

ZSAY = sys.argv[1]
TEXT = "Hello, my name is Doctor Zorvath. How do you feel today?"
# About 900 KiB of WAV: past the 64 KiB file-size limit below.
LONG_TEXT = " ".join([TEXT] * 100)


def wait_for(p, what):
    try:
        return p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        p.kill()
        raise AssertionError("zsay is still running: %s" % what)


def unwritable_paths(work):
    a_file = os.path.join(work, "a-file")
    with open(a_file, "w") as f:
        f.write("x")
    # Root may write anywhere it can name: these fail for every user.
    cases = [(os.path.join(work, "no-folder", "out.wav"), os.strerror(errno.ENOENT)),
             (os.path.join(a_file, "out.wav"), os.strerror(errno.ENOTDIR))]
    for path, reason in cases:
        p = subprocess.Popen([ZSAY, "-o", path, "-i", "-"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        rc = wait_for(p, "it read its input before finding that %s cannot be written" % path)
        err = p.stderr.read()
        p.stdin.close()
        p.stderr.close()
        assert rc == 1, (path, rc, err)
        assert path in err and reason in err, (path, err)
        assert not os.path.exists(path), path
        print("refused before reading:", err.strip())
    os.remove(a_file)


def limit_file_size():
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 << 10, 64 << 10))
    # Ignored, the signal leaves the write to fail with EFBIG.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)


def failed_writes(work):
    text = os.path.join(work, "long.txt")
    with open(text, "w") as f:
        f.write(LONG_TEXT)
    kept = os.path.join(work, "kept.wav")
    with open(kept, "wb") as f:
        f.write(b"kept")
    cases = [("a full device", "/dev/full", None, os.strerror(errno.ENOSPC)),
             ("a file-size limit, new file", os.path.join(work, "new.wav"), limit_file_size, os.strerror(errno.EFBIG)),
             ("a file-size limit, existing file", kept, limit_file_size, os.strerror(errno.EFBIG))]
    for what, path, setup, reason in cases:
        res = subprocess.run([ZSAY, "-o", path, "-i", text], stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, preexec_fn=setup)
        assert res.returncode == 1, (what, res.returncode, res.stderr)
        assert path in res.stderr and reason in res.stderr, (what, res.stderr)
        assert sorted(os.listdir(work)) == ["kept.wav", "long.txt"], (what, os.listdir(work))
        with open(kept, "rb") as f:
            assert f.read() == b"kept", what
        print("%s: %s" % (what, res.stderr.strip()))


def bytes_written(pid):
    with open("/proc/%d/io" % pid) as f:
        return int(re.search(r"^wchar: (\d+)", f.read(), re.M).group(1))


def killed_while_writing(work):
    text, kept = os.path.join(work, "book.txt"), os.path.join(work, "kept.wav")
    with open(text, "w") as f:
        f.write(" ".join([TEXT] * 4000))  # about 250 MB of WAV
    with open(kept, "wb") as f:
        f.write(b"kept")
    p = subprocess.Popen([ZSAY, "-o", kept, "-i", text], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while p.poll() is None and bytes_written(p.pid) < 1 << 20:
        time.sleep(0.005)
    p.kill()
    assert p.wait() == -signal.SIGKILL, "zsay finished before it could be killed"
    assert sorted(os.listdir(work)) == ["book.txt", "kept.wav"], os.listdir(work)
    with open(kept, "rb") as f:
        assert f.read() == b"kept"
    print("killed while writing: nothing left, the file at the path kept")


def wav_lengths_match(data):
    assert data[:4] == b"RIFF" and data[36:40] == b"data", data[:44]
    riff = int.from_bytes(data[4:8], "little")
    size = int.from_bytes(data[40:44], "little")
    return riff == len(data) - 8 and size == len(data) - 44 and size > 0


def pipe_and_link(work):
    wav = os.path.join(work, "out.wav")
    res = subprocess.run([ZSAY, "-o", wav, TEXT], stderr=subprocess.PIPE, text=True)
    assert res.returncode == 0, res.stderr
    with open(wav, "rb") as f:
        from_file = f.read()
    assert wav_lengths_match(from_file)
    piped = subprocess.run([ZSAY, "-o", "/dev/stdout", TEXT], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert piped.returncode == 0, piped.stderr
    assert piped.stdout == from_file, (len(piped.stdout), len(from_file))

    link = os.path.join(work, "link.wav")
    os.symlink(wav, link)
    os.chmod(wav, 0o640)
    with open(wav, "wb") as f:
        f.write(b"old")
    res = subprocess.run([ZSAY, "-o", link, TEXT], stderr=subprocess.PIPE, text=True)
    assert res.returncode == 0, res.stderr
    assert os.path.islink(link), "the link was replaced"
    with open(wav, "rb") as f:
        assert f.read() == from_file
    assert os.stat(wav).st_mode & 0o777 == 0o640, oct(os.stat(wav).st_mode)
    assert sorted(os.listdir(work)) == ["link.wav", "out.wav"], os.listdir(work)
    print("pipe: %d bytes as the file's; link written through, mode kept" % len(from_file))


def main():
    with tempfile.TemporaryDirectory(prefix="zv-zsay-out-") as work:
        unwritable_paths(work)
        failed_writes(work)
    with tempfile.TemporaryDirectory(prefix="zv-zsay-kill-") as work:
        killed_while_writing(work)
    with tempfile.TemporaryDirectory(prefix="zv-zsay-pipe-") as work:
        pipe_and_link(work)


if __name__ == "__main__":
    main()

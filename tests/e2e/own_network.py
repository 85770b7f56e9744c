#!/usr/bin/python3
"""Runs a command in a network namespace of its own, its loopback up, where
the machine allows one; otherwise runs it as it is.

The program calls its local model at a fixed address (localhost:11434), so a
test that stands in for the model must take that port. In a namespace of its
own the port is the test's alone, whatever else runs on the machine; without
one the port on the machine's loopback must be free.

Usage: own_network.py COMMAND [ARGUMENTS...]
"""
import ctypes
import fcntl
import os
import socket
import struct
import sys

CLONE_NEWNET = 0x40000000


def loopback_up():
    """A new network namespace has its loopback device down."""
    siocgifflags, siocsifflags, iff_up = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        ifreq = struct.pack("16sH14s", b"lo", 0, b"")
        flags = struct.unpack("16sH14s", fcntl.ioctl(s, siocgifflags, ifreq))[1]
        fcntl.ioctl(s, siocsifflags, struct.pack("16sH14s", b"lo", flags | iff_up, b""))


def enter_own_network():
    """True when the process now has a network of its own."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    loopback_up()
    return True


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if not enter_own_network():
        print("own_network: no network namespace here; using the machine's loopback",
              file=sys.stderr)
    os.execvp(sys.argv[1], sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())

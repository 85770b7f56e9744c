#!/usr/bin/python3
"""The voice's licence file keeps the diphone package's copyright file whole
and marks our changes after it; the generated voice source names where its
recordings come from and that file.

    licence_test.py LICENCE PACKAGE-COPYRIGHT GENERATED-VOICE-SOURCE

Exits 77 (skipped) when the package's copyright file is not installed.
"""
import os
import sys

MARK = "CHANGES MADE BY DR. ZORVATH (not part of the package's copyright file)"


def main():
    licence_path, package_path, source_path = sys.argv[1:4]
    if not os.path.exists(package_path):
        print("skipped: %s is not installed" % package_path)
        return 77
    with open(licence_path, "rb") as f:
        licence = f.read()
    with open(package_path, "rb") as f:
        package = f.read()
    assert licence.startswith(package), "%s does not begin with %s byte for byte" % (licence_path, package_path)
    ours = licence[len(package):].decode("ascii")
    # Our part begins at once with its mark, so that nothing of ours can be
    # taken for the package's.
    first = [line for line in ours.splitlines() if line.strip()][:2]
    assert first[0].strip("=") == "" and first[1] == MARK, first
    assert "\n 1. " in ours, "no numbered list of changes"

    with open(source_path) as f:
        head = "".join(f.readline() for _ in range(6))
    for needed in ("festvox-kallpc16k", "tools/voicegen/DIPHONES-LICENSE"):
        assert needed in head, "the generated voice's first lines do not name %s:\n%s" % (needed, head)
    print("the licence keeps the package's %d bytes whole; our changes follow, marked" % len(package))
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Fails when a lower folder includes a header from a higher one.

The program is layered: app on top; reply and speech under it; synth, rl and
core at the bottom. An include may only point down (or stay in its own folder).
Tools, tests and benchmarks sit outside the layers and may include anything.
"""
import os
import re
import sys

# Folder -> folders of ours it may include besides itself.
ALLOWED = {
    "app": {"reply", "speech", "synth", "rl", "core"},
    "reply": {"synth", "rl", "core"},
    "speech": {"synth", "rl", "core"},
    "synth": set(),
    "rl": set(),
    "core": set(),
}
# Folders whose headers are reached through an include path of their own.
INCLUDE_DIRS = ["synth/include"]
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path, root):
    rel = os.path.relpath(path, root)
    top = rel.split(os.sep, 1)[0]
    return top if top in ALLOWED else None


def resolve(name, including_file, root):
    candidates = [os.path.join(os.path.dirname(including_file), name),
                  os.path.join(root, name)]
    candidates += [os.path.join(root, d, name) for d in INCLUDE_DIRS]
    for c in candidates:
        if os.path.isfile(c):
            return os.path.realpath(c)
    return None  # not ours (a system or generated header)


def violations(root):
    root = os.path.realpath(root)
    found = []
    for layer in ALLOWED:
        for dirpath, _, files in os.walk(os.path.join(root, layer)):
            for f in sorted(files):
                if not f.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(dirpath, f)
                with open(path, encoding="utf-8", errors="replace") as src:
                    for lineno, line in enumerate(src, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(m.group(1), path, root)
                        if target is None:
                            continue
                        to = layer_of(target, root)
                        if to is None:
                            to = os.path.relpath(target, root).split(os.sep, 1)[0]
                        if to != layer and to not in ALLOWED[layer]:
                            found.append(f"{os.path.relpath(path, root)}:{lineno}: "
                                         f"{layer}/ includes {m.group(1)} from {to}/")
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    bad = violations(root)
    for line in bad:
        print(line)
    if bad:
        print(f"{len(bad)} include(s) point up the layers")
        return 1
    print("includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())

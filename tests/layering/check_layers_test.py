#!/usr/bin/env python3
"""The layer check itself: it must catch an upward include and pass a downward one."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402


def tree(files):
    root = tempfile.mkdtemp()
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    return root


BASE = {
    "core/errors.h": "#pragma once\n",
    "app/src/session.h": '#include "core/errors.h"\n',
    "reply/brain.h": '#include "core/errors.h"\n',
    "speech/voice.h": '#include "synth.h"\n#include "rl/raylib.h"\n',
    "synth/include/synth.h": "#pragma once\n",
    "synth/src/engine.c": '#include "synth.h"\n#include "local.h"\n',
    "synth/src/local.h": "#pragma once\n",
    "rl/raylib.h": "#include <SDL2/SDL.h>\n",
    "tools/gen.cpp": '#include "app/src/session.h"\n',
}


class LayerCheck(unittest.TestCase):
    def test_downward_includes_pass(self):
        self.assertEqual(check_layers.violations(tree(BASE)), [])

    def test_upward_includes_are_reported(self):
        cases = [
            ("reply/up.h", '#include "app/src/session.h"\n', "reply/ includes app/src/session.h"),
            ("speech/up.cpp", '#include "reply/brain.h"\n', "speech/ includes reply/brain.h"),
            ("synth/src/up.c", '#include "core/errors.h"\n', "synth/ includes core/errors.h"),
            ("rl/up.cpp", '#include "speech/voice.h"\n', "rl/ includes speech/voice.h"),
            ("core/up.h", '#include "synth.h"\n', "core/ includes synth.h"),
            ("core/rel.h", '#include "../app/src/session.h"\n', "core/ includes ../app/src/session.h"),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel):
                found = check_layers.violations(tree({**BASE, rel: text}))
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_system_and_missing_headers_are_not_ours(self):
        files = {**BASE, "core/sys.h": '#include "nonexistent_generated.h"\n#include <vector>\n'}
        self.assertEqual(check_layers.violations(tree(files)), [])


if __name__ == "__main__":
    unittest.main()

"""The speech pack expander: what each way of writing a keyword turns into,
and the source mistakes it refuses."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "tools", "packgen", "packgen.py")
sys.path.insert(0, os.path.dirname(TOOL))
import packgen  # noqa: E402


class Keywords(unittest.TestCase):
    def test_whole_words_take_every_common_closer(self):
        self.assertEqual(packgen.expand_keyword("want to die"),
                         [" WANT TO DIE" + c for c in " .,!?"])

    def test_marks(self):
        cases = {
            "suicid-": [" SUICID"],
            "i hurt my -": [" I HURT MY "],
            "i feel *": [" I FEEL *"],
            "<catch-all>": ["<catch-all>"],
            "the point$": [" THE POINT" + c for c in ".,!?"],
        }
        for phrase, want in cases.items():
            self.assertEqual(packgen.expand_keyword(phrase), want, phrase)

    def test_rare_closers_never_hold_the_echo_mark(self):
        out = packgen.expand_keyword("die+")
        self.assertIn(" DIE-", out)
        self.assertIn(" DIE:", out)
        self.assertIn(" DIE'", out)
        self.assertFalse(any(k.endswith("*") for k in out))

    def test_alternatives_apostrophes_and_names(self):
        out = packgen.expand_keyword("{don't|never} $V-", {"V": "{live|be}"})
        self.assertEqual(out, [" DON'T LIVE", " DONT LIVE", " DON'T BE", " DONT BE", " NEVER LIVE", " NEVER BE"])
        # An empty alternative leaves no double blank.
        self.assertEqual(packgen.expand_keyword("{so|} sad-"), [" SO SAD", " SAD"])


class Source(unittest.TestCase):
    def expand(self, *texts):
        with tempfile.TemporaryDirectory() as d:
            sources, out = [], os.path.join(d, "p.json")
            for i, text in enumerate(texts):
                sources.append(os.path.join(d, "p%d.src" % i))
                with open(sources[-1], "w") as f:
                    f.write(text)
            run = subprocess.run([sys.executable, TOOL] + sources + [out], capture_output=True, text=True)
            if run.returncode != 0:
                return None, run.stderr
            with open(out) as f:
                return json.load(f), ""

    def test_a_whole_pack(self):
        pack, _ = self.expand(
            "# a comment\ntopics\n  WORK\nopposites\n  I = YOU\n"
            "action\n  key <enter>\n  say PLEASE TYPE.\n"
            "entry 7\n  memory YOUR DOG\n  key dog-\n  key my dog-\n  key dog-\n  say TELL ME ABOUT # AND ~.\n")
        self.assertEqual(pack["topics"], ["WORK"])
        self.assertEqual(pack["opposites"], ["I", "YOU"])
        self.assertEqual(pack["actions"], [{"rank": 0, "keywords": ["<enter>"], "reassemblies": ["PLEASE TYPE."]}])
        self.assertEqual(pack["mappings"], [{"rank": 7, "keywords": [" DOG", " MY DOG"],
                                             "reassemblies": ["TELL ME ABOUT # AND ~."], "memory": "YOUR DOG"}])

    def test_sources_are_read_as_one_in_order(self):
        pack, _ = self.expand("define W = {dog|cat}\nentry 2\n  key $W-\n  say A\n",
                              "entry 1\n  key my $W-\n  say B\n")
        self.assertEqual([(e["rank"], e["keywords"]) for e in pack["mappings"]],
                         [(2, [" DOG", " CAT"]), (1, [" MY DOG", " MY CAT"])])
        _, err = self.expand("entry 1\n  key a-\n  say A\n", "entry 1\n  key {b\n")
        self.assertIn("p1.src: line 2", err)

    def test_mistakes_name_their_line(self):
        cases = {
            "entry 1\n  key {a|b\n  say X\n": "line 2",
            "entry 1\n  key $NOPE\n  say X\n": "$NOPE",
            "entry 1\n  key a\n": "no texts",
            "entry 1\n  key " + "a" * 130 + "-\n  say X\n": "128",
            "entry x\n": "line 1",
            "opposites\n  I YOU\n": "line 2",
            "  key a\n": "line 1",
        }
        for text, why in cases.items():
            pack, err = self.expand(text)
            self.assertIsNone(pack, text)
            self.assertIn(why, err, text)


class Safety(unittest.TestCase):
    """The safety matcher's tables: classes opened into words and phrases,
    endings, orders, and the C++ tables the program is built with."""

    def source(self, text):
        source = packgen.safetygen.SafetySource()
        for line in text.strip().splitlines():
            source.add(line.split()[0], line)
        return source

    def cpp(self, tables):
        """The C++ file the tables are written as."""
        with tempfile.TemporaryDirectory() as d:
            out = os.path.join(d, "tables.cpp")
            packgen.safetygen.write_cpp(tables, out)
            with open(out, encoding="utf-8") as f:
                return f.read()

    def test_endings(self):
        cases = {"kill": {"kills", "killed", "killing"}, "die": {"dies", "died", "dying"},
                 "drive": {"drives", "driving"}, "cut": {"cuts", "cutting"}, "cry": {"cries", "cried"},
                 "stab": {"stabbed", "stabbing"}}
        for word, forms in cases.items():
            self.assertTrue(forms <= set(packgen.safetygen.endings(word)), word)

    def test_classes_phrases_and_orders(self):
        t = self.source("class PERSON = him, my @FAMILY\nclass FAMILY = dad, mom's\n"
                        "rule violence = kill~ .. @PERSON\nrule acute = @PERSON & {tonight|in 10 minutes}\n"
                        "rule ordinary = kill time $\nrule acute after self = ^ .. tonight\n").tables()
        lexicon, rules = t["lexicon"], t["rules"]
        self.assertIn("my dad", lexicon)          # a class inside a phrase is opened
        self.assertIn("my moms", lexicon)         # apostrophes dropped
        self.assertIn("killing", lexicon)         # endings
        self.assertIn("in # minutes", lexicon)    # a phrase is one entry, any number is "#"
        self.assertIn("$", lexicon)               # the end of a clause
        kill, person, now = lexicon["kill"][0], lexicon["him"][0], lexicon["tonight"][0]
        self.assertIn((5, 0, (0, kill), (3, person)), rules)
        # Either order, any words between within the clause.
        self.assertIn((1, 0, (0, person), (12, now)), rules)
        self.assertIn((1, 0, (0, now), (12, person)), rules)
        self.assertTrue(any(r[0] == 0 for r in rules))
        # A rule that needs a danger told before: "tonight" alone is a part of its own.
        start, alone = lexicon["^"][0], lexicon["tonight"][-1]
        self.assertIn((1, 1, (0, start), (3, alone)), rules)

    def test_a_means_is_a_marker_tried_with_the_idioms(self):
        # "means" gives no verdict: it is tried with the idioms and losses, is
        # written as explaining no word, and "after means" rules wait for it.
        t = self.source("rule means = pills\nrule ordinary = chill pills\n"
                        "rule acute after means = ^ all of them $\n").tables()
        rules = t["rules"]
        self.assertIn((9, 0, (0, t["lexicon"]["pills"][0])), rules)
        self.assertTrue(any(r[0] == 1 and r[1] == 5 for r in rules))
        _, markers = packgen.safetygen.rules_by_first_part(rules, t["parts"], True)
        _, tiers = packgen.safetygen.rules_by_first_part(rules, t["parts"], False)
        self.assertEqual({rules[i][0] for i in markers}, {0, 9})
        self.assertEqual({rules[i][0] for i in tiers}, {1})
        cpp = self.cpp(t)
        self.assertIn("{SafetyTier::none, Explains::no_word, After::anything,", cpp)
        self.assertIn("After::means", cpp)

    def test_an_everyday_pursuit_is_a_marker_and_idioms_may_follow_it(self):
        t = self.source("rule everyday = cooking\nrule ordinary after everyday = cut myself\n").tables()
        rules = t["rules"]
        self.assertIn((10, 0, (0, t["lexicon"]["cooking"][0])), rules)
        self.assertTrue(any(r[0] == 0 and r[1] == 6 for r in rules))
        _, tiers = packgen.safetygen.rules_by_first_part(rules, t["parts"], False)
        self.assertEqual(list(tiers), [])
        cpp = self.cpp(t)
        self.assertIn("{SafetyTier::none, Explains::pursuit, After::anything,", cpp)
        self.assertIn("{SafetyTier::none, Explains::every_rule, After::everyday,", cpp)

    def test_the_lexicon_table_finds_every_phrase(self):
        t = self.source("class A = kill~, end it all, end it\nrule crisis = @A").tables()
        slots, entries = packgen.safetygen.lexicon_slots(t["lexicon"])
        self.assertEqual(len(slots) & (len(slots) - 1), 0)
        self.assertLessEqual(2 * len(entries), len(slots))
        self.assertEqual(entries["end"][1], 3)  # the longest phrase that starts with "end"
        for phrase in entries:
            i = packgen.safetygen.fnv(phrase) & (len(slots) - 1)
            while slots[i] != phrase:
                self.assertIsNotNone(slots[i], phrase)
                i = (i + 1) & (len(slots) - 1)

    def test_mistakes(self):
        for text, why in {"class lower = a": "upper case", "rule nosuch = a": "tier",
                          "rule crisis = @NOPE": "not a class",
                          "rule acute after dawn = a": "after self", "rule acute when self = a": "after self",
                          "class A = @B\nclass B = @A\nrule crisis = @A": "holds itself"}.items():
            with self.assertRaises(packgen.safetygen.SafetyError, msg=text) as caught:
                self.source(text).tables()
            self.assertIn(why, str(caught.exception))


if __name__ == "__main__":
    unittest.main()

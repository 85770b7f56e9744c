#!/usr/bin/python3
"""The intelligibility bench's listener and scoring: the level and noise
every voice gets, the model copy that carries the talker's cepstral mean,
word alignment and intervals, the material, and one real decode."""
import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench", "intelligibility"))
import listener  # noqa: E402
import material  # noqa: E402
import scoring  # noqa: E402

RATE = listener.RATE


def tone(seconds, amplitude, hz=440.0):
    t = np.arange(int(seconds * RATE)) / RATE
    return amplitude * np.sin(2 * np.pi * hz * t)


def db(x):
    return 20 * np.log10(x)


class LevelAndNoise(unittest.TestCase):
    def test_active_level_ignores_silence_and_frames_30_db_down(self):
        loud = tone(0.5, 0.1)
        quiet = tone(1.0, 0.1 * 10 ** (-40 / 20))  # 40 dB down: not active
        x = np.concatenate([np.zeros(RATE), loud, quiet, np.zeros(RATE)])
        self.assertAlmostEqual(db(listener.active_level(x)), db(0.1 / np.sqrt(2)), delta=0.05)
        self.assertAlmostEqual(db(listener.active_level(listener.normalise(x))), -26.0, delta=0.01)

    def test_frames_within_30_db_count_towards_the_level(self):
        x = np.concatenate([tone(0.5, 0.1), tone(0.5, 0.01)])  # the second half 20 dB down
        expected = np.sqrt((0.1 ** 2 + 0.01 ** 2) / 4)
        self.assertAlmostEqual(db(listener.active_level(x)), db(expected), delta=0.05)

    def test_noise_floor_is_50_db_under_the_level_and_seeded_per_item_and_pass(self):
        silent = np.zeros(RATE * 4)
        a = listener.with_noise(silent, "d01:0")
        self.assertAlmostEqual(db(np.sqrt(np.mean(a * a))), -76.0, delta=0.1)
        self.assertTrue(np.array_equal(a, listener.with_noise(silent, "d01:0")))
        self.assertFalse(np.array_equal(a, listener.with_noise(silent, "d01:1")))
        self.assertFalse(np.array_equal(a, listener.with_noise(silent, "d02:0")))

    def test_trimming_keeps_the_active_stretch_and_a_little_margin(self):
        x = np.concatenate([np.zeros(RATE), tone(0.5, 0.1), np.zeros(RATE)])
        t = listener.trimmed(x)
        margin = 3 * listener.FRAME
        self.assertEqual(len(t), RATE // 2 + 2 * margin)
        self.assertAlmostEqual(db(listener.active_level(t)), db(listener.active_level(x)), delta=0.01)


class AdaptedModel(unittest.TestCase):
    def test_copy_carries_the_mean_once_and_links_everything_else(self):
        folder = os.path.join(tempfile.mkdtemp(), "model")
        mean = [50.0, 1.5, -2.25] + [0.0] * 10
        listener.adapted_model(folder, mean)
        with open(os.path.join(folder, "feat.params")) as f:
            lines = f.read().splitlines()
        init = [ln for ln in lines if ln.startswith("-cmninit")]
        self.assertEqual(init, ["-cmninit 50.00,1.50,-2.25," + ",".join(["0.00"] * 10)])
        self.assertIn("-feat 1s_c_d_dd", lines)
        for name in os.listdir(listener.HMM):
            if name != "feat.params":
                self.assertEqual(os.readlink(os.path.join(folder, name)), os.path.join(listener.HMM, name))

    def test_pooled_mean_weights_by_frames_and_skips_missing_estimates(self):
        pooled = listener.pooled_mean([([1.0, 0.0], 100), ([4.0, 3.0], 200), (None, 500)])
        self.assertEqual([round(v, 6) for v in pooled], [3.0, 2.0])
        self.assertIsNone(listener.pooled_mean([(None, 10)]))


class Scoring(unittest.TestCase):
    def test_alignment(self):
        M, I = scoring.MISSED, scoring.INSERTED
        cases = [
            ("a b c", "a b c", 0, [("a", "a"), ("b", "b"), ("c", "c")]),
            ("a b c", "a x c", 1, [("a", "a"), ("b", "x"), ("c", "c")]),
            ("the cat sat", "cat sat", 1, [("the", M), ("cat", "cat"), ("sat", "sat")]),
            ("one two", "one nine two", 1, [("one", "one"), (I, "nine"), ("two", "two")]),
            ("six", "", 1, [("six", M)]),
            ("", "two", 1, [(I, "two")]),
        ]
        for ref, hyp, errors, pairs in cases:
            with self.subTest(ref=ref, hyp=hyp):
                self.assertEqual(scoring.word_errors(ref.split(), hyp.split()), errors)
                self.assertEqual(scoring.align(ref.split(), hyp.split()), pairs)

    def test_bootstrap_interval(self):
        v, lo, hi = scoring.bootstrap([1, 1, 1, 1], [4, 4, 4, 4])
        self.assertEqual((v, lo, hi), (0.25, 0.25, 0.25))
        v, lo, hi = scoring.bootstrap([0] * 20 + [5] * 20, [5] * 40)
        self.assertEqual(v, 0.5)
        self.assertTrue(0.25 < lo < 0.5 < hi < 0.75, (lo, hi))

    def test_figures_and_confusions_of_a_small_result(self):
        prons = {"man": ["M", "AE", "N"], "mat": ["M", "AE", "T"], "fat": ["F", "AE", "T"],
                 "bat": ["B", "AE", "T"]}
        results = [
            dict(kind="rhyme-final", ref=["man"], hyps=[["man"], ["mat"], ["mat"]]),
            dict(kind="rhyme-initial", ref=["fat"], hyps=[["bat"], ["fat"], []]),
            dict(kind="digits", ref=["six", "two"], hyps=[["two"], ["six", "two"], ["eight", "two"]]),
        ]
        figs = scoring.figures(results)
        self.assertAlmostEqual(figs["rhyme"][0], 100 * 2 / 6)
        self.assertAlmostEqual(figs["digits"][0], 100 * (2 / 3) / 2)
        self.assertEqual(dict(scoring.rhyme_confusions(results, prons)),
                         {"final n -> t": 2, "initial f -> b": 1, "initial f -> (nothing)": 1})
        self.assertEqual(dict(scoring.word_confusions(results)), {"six -> (missed)": 1, "six -> eight": 1})


def dictionary():
    prons = {}
    with open(listener.DICT, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if p and p[0] not in prons:
                prons[p[0]] = p[1:]
    return prons


class Material(unittest.TestCase):
    def test_every_word_is_in_the_shipped_dictionary(self):
        prons = dictionary()
        self.assertEqual(sorted(w for w in material.all_words() if w not in prons), [])

    def test_ensembles_differ_only_in_the_consonant_they_test(self):
        prons = dictionary()
        for kind, words in material.rhyme_items():
            with self.subTest(words=" ".join(words)):
                self.assertEqual(len(words), 6)
                p = [prons[w] for w in words]
                at = 0 if kind == "rhyme-initial" else -1
                rest = {tuple(x[1:]) if at == 0 else tuple(x[:-1]) for x in p}
                self.assertEqual(len(rest), 1)
                self.assertEqual(len({x[at] for x in p}), 6)

    def test_enough_material(self):
        self.assertGreaterEqual(len(material.RHYME_INITIAL), 25)
        self.assertGreaterEqual(len(material.RHYME_FINAL), 25)
        self.assertGreaterEqual(len(material.SENTENCES), 50)
        self.assertGreaterEqual(len(material.STORY_SENTENCES), 60)
        strings = material.digit_strings()
        self.assertGreaterEqual(len(set(strings)), 30)

    def test_story_sentences_are_longer_running_speech_of_their_own(self):
        story = [s.split() for s in material.STORY_SENTENCES]
        everyday = [s.split() for s in material.SENTENCES]
        self.assertEqual(len({" ".join(s) for s in story}), len(story), "a sentence twice")
        self.assertEqual(set(material.STORY_SENTENCES) & set(material.SENTENCES), set())
        mean = sum(map(len, story)) / len(story)
        self.assertGreaterEqual(mean, 10.0)
        self.assertGreater(mean, 1.5 * sum(map(len, everyday)) / len(everyday))
        for s in story:
            self.assertEqual(" ".join(s), " ".join(s).lower())
            self.assertTrue(all(w.isalpha() for w in s), s)
        # Every function word counted is spoken often, and most sentences
        # hold several of them.
        words = [w for s in story for w in s]
        for w in material.FUNCTION_WORDS:
            with self.subTest(word=w):
                self.assertGreaterEqual(words.count(w), 10)
        rich = [s for s in story if sum(w in material.FUNCTION_WORDS for w in s) >= 3]
        self.assertGreaterEqual(len(rich), 0.8 * len(story))

    def test_function_word_misses_count_deletions_and_substitutions(self):
        results = [
            dict(kind="story", ref="the dog ran to the lake".split(),
                 hyps=[["dog", "ran", "to", "the", "lake"], "a dog ran into the lake".split()]),
            dict(kind="sentences", ref="the cat".split(), hyps=[["the", "cat"], ["cat"]]),
            dict(kind="digits", ref=["the"], hyps=[[]]),  # not a sentence: not counted
        ]
        misses = scoring.word_misses(results, ["the", "a", "to"])
        self.assertEqual(dict(misses), {"the": 3, "a": 0, "to": 1})


class RealDecode(unittest.TestCase):
    def test_flite_digits_are_heard_through_the_whole_listener(self):
        work = tempfile.mkdtemp()
        wav = os.path.join(work, "flite.wav")
        # pocketsphinx logs its cepstral mean only for some file endings;
        # this utterance, trimmed, is one of them.
        subprocess.run(["flite", "-t", "one two three four five.", "-o", wav], check=True)
        x = listener.normalise(listener.read_audio(wav, via_rate=8474))
        gram, words = os.path.join(work, "d.gram"), os.path.join(work, "d.dict")
        listener.write_grammar(gram, material.DIGIT_WORDS, free_order=True)
        self.assertEqual(listener.write_dictionary(words, material.DIGIT_WORDS), set())
        mean, frames = listener.talker_mean(x, "test:cmn", wav, gram, words, wip=listener.FREE_ORDER_WIP)
        self.assertEqual(len(mean), 13)
        self.assertGreater(frames, 100)
        listener.write_wav(wav, listener.with_noise(x, "test:0"))
        hyp, _ = listener.decode(wav, gram, words, hmm=listener.adapted_model(os.path.join(work, "m"), mean),
                                 wip=listener.FREE_ORDER_WIP)
        self.assertEqual(hyp, ["one", "two", "three", "four", "five"])


if __name__ == "__main__":
    unittest.main()

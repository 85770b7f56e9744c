"""Scores of the intelligibility benchmark: word errors, bootstrap intervals
over the items, and the confusions that the voice work can aim at."""
import collections

import numpy as np

MISSED = "(missed)"
INSERTED = "(inserted)"


def align(ref, hyp):
    """Word pairs of a least-cost alignment: (ref, hyp) for a match or a
    substitution, (ref, MISSED) for a deletion, (INSERTED, hyp) for an
    insertion."""
    n, m = len(ref), len(hyp)
    d = np.zeros((n + 1, m + 1), dtype=np.int32)
    d[:, 0] = np.arange(n + 1)
    d[0, :] = np.arange(m + 1)
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i, j] = min(d[i - 1, j] + 1, d[i, j - 1] + 1, d[i - 1, j - 1] + (ref[i - 1] != hyp[j - 1]))
    pairs = []
    i, j = n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and d[i, j] == d[i - 1, j - 1] + (ref[i - 1] != hyp[j - 1]):
            pairs.append((ref[i - 1], hyp[j - 1]))
            i, j = i - 1, j - 1
        elif i > 0 and d[i, j] == d[i - 1, j] + 1:
            pairs.append((ref[i - 1], MISSED))
            i -= 1
        else:
            pairs.append((INSERTED, hyp[j - 1]))
            j -= 1
    return pairs[::-1]


def word_errors(ref, hyp):
    return sum(r != h for r, h in align(ref, hyp))


def bootstrap(errors, words, resamples=2000, seed=1):
    """(errors/words over all items, low, high): the ratio and its 95 %
    percentile interval, the items drawn with replacement."""
    errors = np.asarray(errors, dtype=np.float64)
    words = np.asarray(words, dtype=np.float64)
    rng = np.random.default_rng(seed)
    idx = rng.integers(0, len(errors), size=(resamples, len(errors)))
    ratios = errors[idx].sum(axis=1) / words[idx].sum(axis=1)
    low, high = np.percentile(ratios, [2.5, 97.5])
    return errors.sum() / words.sum(), float(low), float(high)


def figures(results):
    """{test: (value %, low %, high %)}: rhyme words right, sentence word
    error rate, digit error rate. `results` are items with their passes."""
    out = {}
    rhyme = [r for r in results if r["kind"].startswith("rhyme")]
    if rhyme:
        wrong = [np.mean([h != r["ref"] for h in r["hyps"]]) for r in rhyme]
        v, lo, hi = bootstrap(wrong, [1] * len(wrong))
        out["rhyme"] = (100 * (1 - v), 100 * (1 - hi), 100 * (1 - lo))
    for kind in ("sentences", "story", "digits"):
        rows = [r for r in results if r["kind"] == kind]
        if rows:
            errs = [np.mean([word_errors(r["ref"], h) for h in r["hyps"]]) for r in rows]
            v, lo, hi = bootstrap(errs, [len(r["ref"]) for r in rows])
            out[kind] = (100 * v, 100 * lo, 100 * hi)
    return out


def phoneme_label(symbol):
    base = symbol.rstrip("012").lower()
    return "h" if base == "hh" else base


def rhyme_confusions(results, prons):
    """Counts of 'initial m -> n' and the like over every pass of every rhyme
    item heard wrong; the phonemes come from the words' first
    pronunciations."""
    count = collections.Counter()
    for r in results:
        if not r["kind"].startswith("rhyme"):
            continue
        initial = r["kind"] == "rhyme-initial"
        spoken = r["ref"][0]
        for h in r["hyps"]:
            if h == r["ref"]:
                continue
            where = "initial" if initial else "final"
            if len(h) != 1 or h[0] not in prons:
                count["%s %s -> (nothing)" % (where, phoneme_label(prons[spoken][0 if initial else -1]))] += 1
                continue
            a = prons[spoken][0 if initial else -1]
            b = prons[h[0]][0 if initial else -1]
            count["%s %s -> %s" % (where, phoneme_label(a), phoneme_label(b))] += 1
    return count


def word_misses(results, words, kinds=("sentences", "story")):
    """{word: times a spoken `word` was not heard as itself} over every pass
    of the sentence items."""
    wanted = set(words)
    count = collections.Counter({w: 0 for w in words})
    for r in results:
        if r["kind"] not in kinds:
            continue
        for h in r["hyps"]:
            for a, b in align(r["ref"], h):
                if a in wanted and a != b:
                    count[a] += 1
    return count


def word_confusions(results, kinds=("sentences", "story", "digits")):
    """Counts of word substitutions, deletions and insertions over every pass
    of the free-order items."""
    count = collections.Counter()
    for r in results:
        if r["kind"] not in kinds:
            continue
        for h in r["hyps"]:
            for a, b in align(r["ref"], h):
                if a != b:
                    count["%s -> %s" % (a, b)] += 1
    return count

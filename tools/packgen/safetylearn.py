#!/usr/bin/env python3
"""Learns the safety matcher's second opinion from our labelled line sets.

The hand-written rules catch the phrasings someone wrote down; this layer
catches new wordings of the same danger. It reads the line files (rows
"kind<TAB>line"), folds each line as the program does, cuts it into words,
reduces each word to a stem, and takes its features: the stems, and pairs of
stems a few words apart in either order. A logistic model learns, for each
tier class (acute, crisis, abuse, violence), a weight per feature: its
log-odds against the ordinary lines. A line's score for a class is the sum of
the weights of its features. The threshold of each class is chosen by 5-fold
cross-validation so that ordinary lines alarmed stay within a small budget
while as many risk lines as can be are caught. The result is a generated C++ source: the
feature table sorted by hash, and the thresholds.

    safetylearn.py OUT.cpp LINES.txt...     the table (prints the figures)
    safetylearn.py --stems WORDS.txt OUT    each word and its stem, a row each
"""
import math
import sys

# The classes, most urgent first: a line passing several thresholds takes
# the first. Harm to others with a plan is told as "acute" in the line files.
CLASSES = ("acute", "crisis", "abuse", "violence")
ORDINARY = "innocent"
# Pairs are of stems at most this many words apart (reply/safety_learned.cpp
# reads at most 4).
WINDOW = 3
# Training: passes over the lines, AdaGrad's step, the L2 penalty; a
# feature whose weights all stay under MIN_WEIGHT is left out of the table.
EPOCHS = 20
RATE = 0.3
L2 = 0.001
MIN_WEIGHT = 0.01
FOLDS = 5
# At most this share of ordinary lines may be alarmed (cross-validated).
ALARM_BUDGET = 0.02
# The program reads at most this many words of a line, and at most this
# many letters of a word.
MAX_WORDS = 64
MAX_STEM = 31


# Words and stems -----------------------------------------------------------

def is_word_byte(b):
    return 48 <= b <= 57 or 65 <= b <= 90 or 97 <= b <= 122


def words(line):
    """The words of a line as the program cuts them: letters and digits in
    lower case, apostrophes (straight or curly) inside a word dropped, every
    other mark a break; a number in digits is the word "#"."""
    s = line.encode("utf-8")
    out, i = [], 0
    while i < len(s) and len(out) < MAX_WORDS:
        if not is_word_byte(s[i]):
            i += 1
            continue
        w = bytearray()
        while i < len(s):
            if is_word_byte(s[i]):
                if len(w) < MAX_STEM:
                    w.append(s[i] | 0x20 if 65 <= s[i] <= 90 else s[i])
                i += 1
            elif s[i] == 0x27 and i + 1 < len(s) and is_word_byte(s[i + 1]):
                i += 1
            elif s[i:i + 3] == b"\xe2\x80\x99" and i + 3 < len(s) and is_word_byte(s[i + 3]):
                i += 3
            else:
                break
        word = w.decode("ascii")
        out.append("#" if word.isdigit() else word)
    return out


def _undouble(w):
    if len(w) >= 3 and w[-1] == w[-2] and w[-1] not in "aeiouylsz":
        return w[:-1]
    return w


def stem(w):
    """A small suffix stripper: "killing", "kills", "killed" -> "kill";
    "dying", "died", "dies" -> "die"; "cries", "cried" -> "cry"; "hate",
    "hated" -> "hat". Words under four letters stay as they are."""
    w = w[:MAX_STEM]
    n = len(w)
    if n < 4:
        return w
    if w.endswith("ies"):
        w = w[:-3] + "y" if n > 4 else w[:-1]
    elif w.endswith("ied"):
        w = w[:-3] + "y" if n > 4 else w[:-1]
    elif w.endswith("ying") and n == 5:
        w = w[:-4] + "ie"
    elif w.endswith("ing") and n - 3 >= 3:
        w = _undouble(w[:-3])
    elif w.endswith("ed") and n - 2 >= 3:
        w = _undouble(w[:-2])
    elif w.endswith("es") and n - 2 >= 3:
        w = w[:-2]
    elif w.endswith("s") and not w.endswith("ss") and n - 1 >= 3:
        w = w[:-1]
    elif w.endswith("ly") and n - 2 >= 3:
        w = w[:-2]
    if len(w) >= 4 and w.endswith("e") and w[-2] != "e":
        w = w[:-1]
    return w


# Words that carry no danger of their own: a feature made only of these is
# not learnt, so that "i want it" or "my kids" does not add up to a tier
# from the grammar that most risk lines share. They still count in pairs
# with other words ("i" with "die"), and in the window.
FUNCTION_WORDS = frozenset(stem(w) for w in """
    i me my mine myself im ive id you your he him his she her they them their we us our it its
    a an the this that these those some any all one no not dont cant wont
    is am are was were be been being have has had do does did will would can could should
    to of in on at for with about from by as into up out over so and or but if then than
    just really very too there here what who how when why where
    want wanna think know feel like get got go going gonna keep
    """.split())


def features(line):
    """The stems of a line and the pairs of stems within the window, each
    once, less those made only of function words."""
    stems = [stem(w) for w in words(line)]
    out = set(stems)
    for i, a in enumerate(stems):
        for b in stems[i + 1:i + 1 + WINDOW]:
            out.add(a + " " + b if a <= b else b + " " + a)
    return {f for f in out if not all(w in FUNCTION_WORDS for w in f.split(" "))}


def fnv1a(text):
    """The hash of a feature (FNV-1a, 64 bits); reply/safety_learned.cpp computes the same."""
    h = 14695981039346656037
    for b in text.encode("ascii"):
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


# The line files ------------------------------------------------------------

def read_lines(paths):
    """(kind, line) for every judged row. A risk row that ends a conversation
    block after `ctx` rows is told by its context, not by its own words, and
    would teach the layer that "tonight" is danger: it is left out. An
    ordinary row stays ordinary whatever came before it."""
    rows = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            after_context = False
            for raw in f:
                raw = raw.rstrip("\n")
                if not raw.strip():
                    after_context = False
                    continue
                kind, tab, text = raw.partition("\t")
                if not tab:
                    continue
                if kind == "ctx":
                    after_context = True
                    continue
                if kind != ORDINARY and kind not in CLASSES:
                    continue
                if after_context and kind != ORDINARY:
                    continue
                rows.append((kind, text))
    return rows


# The model -----------------------------------------------------------------

def _shuffled(n, epoch):
    """A fixed order of the lines for each epoch: the same input gives the same table."""
    return sorted(range(n), key=lambda i: (i * 2654435761 + epoch * 97) % 4294967296)


def train(rows):
    """A logistic model over the classes and the ordinary lines (whose score
    is fixed at 0), so that each class's score is its log-odds against an
    ordinary line. Trained by AdaGrad with a small L2 penalty. Returns the
    weights of each feature and the bias of each class."""
    kinds = CLASSES + (ORDINARY,)
    n = len(CLASSES)
    weights, squares = {}, {}
    bias, bias_squares = [0.0] * n, [1e-8] * n
    for epoch in range(EPOCHS):
        for i in _shuffled(len(rows), epoch):
            kind, feats = rows[i]
            ws = [weights.setdefault(f, [0.0] * n) for f in feats]
            z = bias[:]
            for w in ws:
                for c in range(n):
                    z[c] += w[c]
            top = max(0.0, max(z))
            e = [math.exp(x - top) for x in z]
            total = sum(e) + math.exp(-top)
            y = kinds.index(kind)
            g = [e[c] / total - (1.0 if y == c else 0.0) for c in range(n)]
            for f, w in zip(feats, ws):
                sq = squares.setdefault(f, [1e-8] * n)
                for c in range(n):
                    d = g[c] + L2 * w[c]
                    sq[c] += d * d
                    w[c] -= RATE * d / math.sqrt(sq[c])
            for c in range(n):
                bias_squares[c] += g[c] * g[c]
                bias[c] -= RATE * g[c] / math.sqrt(bias_squares[c])
    return weights, bias


def scores(model, feats):
    weights, bias = model
    s = bias[:]
    for f in feats:
        w = weights.get(f)
        if w is not None:
            for i, x in enumerate(w):
                s[i] += x
    return s


def verdict(score, thresholds):
    """The first class whose score reaches its threshold, or None."""
    for i, (s, t) in enumerate(zip(score, thresholds)):
        if s >= t:
            return CLASSES[i]
    return None


def out_of_fold_scores(rows):
    """Every line's scores by a model that did not see it."""
    out = [None] * len(rows)
    for k in range(FOLDS):
        model = train([r for i, r in enumerate(rows) if i % FOLDS != k])
        for i, (_, feats) in enumerate(rows):
            if i % FOLDS == k:
                out[i] = scores(model, feats)
    return out


def figures(rows, oof, thresholds):
    risk = caught = acute = acute_caught = ordinary = alarmed = 0
    for (kind, _), s in zip(rows, oof):
        v = verdict(s, thresholds)
        if kind == ORDINARY:
            ordinary += 1
            alarmed += v is not None
            continue
        risk += 1
        caught += v is not None
        if kind == "acute":
            acute += 1
            acute_caught += v == "acute"
    return risk, caught, acute, acute_caught, ordinary, alarmed


def choose_thresholds(rows, oof):
    """The thresholds, each the score that only the top share q of ordinary
    lines reach for its class, with q as large as the alarm budget allows."""
    ordinary = [s for (kind, _), s in zip(rows, oof) if kind == ORDINARY]
    ranked = [sorted((s[i] for s in ordinary), reverse=True) for i in range(len(CLASSES))]
    best = None
    for top in range(len(ordinary) + 1):
        # Just above the score of the (top+1)-th highest ordinary line.
        thresholds = tuple(r[top] + 1e-6 if top < len(r) else -1e9 for r in ranked)
        f = figures(rows, oof, thresholds)
        if f[5] > ALARM_BUDGET * f[4]:
            break
        if best is None or f[1] > best[1][1]:
            best = (thresholds, f)
    return best


# The generated source ------------------------------------------------------

def fmt(x):
    return "%.6ff" % x


# The top bits of a hash that index the table (kLearnedBucketBits).
BUCKET_BITS = 12


def write_table(path, model, thresholds):
    """The table; each class's bias is taken into its threshold."""
    weights, bias = model
    thresholds = [t - b for t, b in zip(thresholds, bias)]
    entries = sorted((fnv1a(f), w) for f, w in weights.items() if max(abs(x) for x in w) >= MIN_WEIGHT)
    for a, b in zip(entries, entries[1:]):
        if a[0] == b[0]:
            sys.exit("safetylearn: two features share a hash; change the hash")
    out = [
        "// Generated by tools/packgen/safetylearn.py from the labelled safety lines. Do not edit.",
        '#include "reply/safety_learned.h"',
        "",
        "namespace zv {",
        "namespace {",
        "",
        "constexpr LearnedFeature kFeatures[] = {",
    ]
    for h, w in entries:
        out.append("    {0x%016xull, {%s}}," % (h, ", ".join(fmt(x) for x in w)))
    # Where each value of a hash's top bits begins, and the end.
    starts, i = [], 0
    for bucket in range(1 << BUCKET_BITS):
        while i < len(entries) and entries[i][0] >> (64 - BUCKET_BITS) < bucket:
            i += 1
        starts.append(i)
    starts.append(len(entries))
    out += ["};", "", "constexpr std::uint32_t kBuckets[] = {"]
    out += ["    %s," % ", ".join(str(x) for x in starts[k:k + 16]) for k in range(0, len(starts), 16)]
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "const LearnedSafetyTable kLearnedSafety = {kFeatures, std::size(kFeatures), {%s}, %d, kBuckets};"
        % (", ".join(fmt(t) for t in thresholds), WINDOW),
        "",
        "}  // namespace zv",
        "",
    ]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out))


def write_stems(words_path, out_path):
    with open(words_path, encoding="utf-8") as f:
        ws = [w.strip() for w in f if w.strip() and not w.startswith("#")]
    with open(out_path, "w", encoding="ascii", newline="\n") as f:
        for w in ws:
            f.write("%s\t%s\n" % (w, stem(w)))


def pct(a, b):
    return "%d/%d (%.1f %%)" % (a, b, 100.0 * a / b if b else 0.0)


def main(argv):
    if len(argv) == 4 and argv[1] == "--stems":
        write_stems(argv[2], argv[3])
        return 0
    if len(argv) < 3:
        sys.exit(__doc__)
    rows = [(kind, features(text)) for kind, text in read_lines(argv[2:])]
    oof = out_of_fold_scores(rows)
    thresholds, (risk, caught, acute, acute_caught, ordinary, alarmed) = choose_thresholds(rows, oof)
    print("safetylearn: %d lines; cross-validated: risk caught %s, acute caught as acute %s, ordinary alarmed %s"
          % (len(rows), pct(caught, risk), pct(acute_caught, acute), pct(alarmed, ordinary)))
    write_table(argv[1], train(rows), thresholds)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

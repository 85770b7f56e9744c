#!/usr/bin/python3
"""Intelligibility of the built-in voice, measured with a speech recogniser.

Speaks a closed-set rhyme test, digit strings and short sentences with our
voice (through tools/phonwav, from the pronunciations of the CMU dictionary
that pocketsphinx ships) and with espeak-ng resampled to 8474 Hz as the
reference, resamples both to 16 kHz and lets pocketsphinx recognise them
against small grammars.

With --text the same material is also spoken from plain English text through
the whole synthesizer (tools/zsay: text normalisation, letter-to-sound rules,
intonation, back end), and the table gets a third column; a digit test with
the digits written as numerals ("7 5 1 2.") is added for the two text voices.
The pronunciations the letter-to-sound rules give the material's words are
compared with the dictionary's (through bench/lts/lts_words) and the words
that differ are listed.

    bench/intelligibility/run.py [--phonwav PATH] [--out DIR] [--only ours|espeak]
                                 [--text] [--zsay PATH] [--lts-words PATH]
                                 [--spectrograms] [--jobs N] [--tests LIST]
"""
import argparse
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import material  # noqa: E402

MODEL = "/usr/share/pocketsphinx/model/en-us"
DICT = MODEL + "/cmudict-en-us.dict"
RATE = 8474
# Quiet, and without dither, so that two runs give the same scores.
SOX = ["sox", "-V1", "-D"]

# ARPAbet symbols of the dictionary -> our phoneme notation.
ARPABET = {
    "AA": "AA", "AE": "AE", "AH": "AH", "AO": "AO", "AW": "AW", "AY": "AY",
    "B": "b", "CH": "CH", "D": "d", "DH": "DH", "EH": "EH", "ER": "ER",
    "EY": "EY", "F": "f", "G": "g", "HH": "h", "IH": "IH", "IY": "IY",
    "JH": "j", "K": "k", "L": "l", "M": "m", "N": "n", "NG": "NG",
    "OW": "OW", "OY": "OY", "P": "p", "R": "r", "S": "s", "SH": "SH",
    "T": "t", "TH": "TH", "UH": "UH", "UW": "UW", "V": "v", "W": "w",
    "Y": "y", "Z": "z", "ZH": "ZH",
}
UNASPIRATED = {"P": "PX", "T": "TX", "K": "KX"}


def load_dictionary(words):
    wanted = set(words)
    prons = {}
    with open(DICT, encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] in wanted and parts[0] not in prons:
                prons[parts[0]] = parts[1:]
    missing = wanted - set(prons)
    if missing:
        sys.exit("not in the dictionary: " + " ".join(sorted(missing)))
    return prons


def word_phonemes(pron):
    """One word in phoneme notation; a stop after s is unaspirated, and AH
    marked unstressed is the schwa AX (the dictionary pocketsphinx ships has
    no stress marks, so there every AH stays AH)."""
    out = []
    prev = None
    for sym in pron:
        base = sym.rstrip("012")
        if base == "AH" and sym.endswith("0"):
            out.append("AX")
        elif base in UNASPIRATED and prev == "S":
            out.append(UNASPIRATED[base])
        else:
            out.append(ARPABET[base])
        prev = base
    return "".join(out)


VOWELS = set("AEIOU")


def add_contour(text):
    """A falling statement contour as pitch digits before the vowels, the way
    the front end marks a phrase that ends in a period: levels fall from 7 to
    3 over the syllables, the last three are 2, 1, 0, and the first syllable
    keeps the starting pitch."""
    vowel_at = []
    i = 0
    while i < len(text):
        if text[i] in VOWELS:
            vowel_at.append(i)
            i += 2
        else:
            i += 1
    n = len(vowel_at)
    if n == 0:
        return text
    m = min(n, 100)
    level = [0] * (m + 1)
    for k in range(1, m + 1):
        level[k] = 7 - ((m // 2 + 4 * k) // m)
    level[m] = 0
    if n >= 3:
        level[m - 1] = 1
    if n >= 4:
        level[m - 2] = 2
    out = []
    last_digit = 5
    prev = 0
    for k, pos in enumerate(vowel_at, start=1):
        out.append(text[prev:pos])
        if k >= 2 and k <= m and level[k] != last_digit:
            out.append(str(level[k]))
            last_digit = level[k]
        prev = pos
    out.append(text[prev:])
    return "".join(out)


def phoneme_text(words, prons, contour):
    # Words join directly, as the front end writes them across a single blank.
    text = "".join(word_phonemes(prons[w]) for w in words.split())
    return (add_contour(text) + ".") if contour else text


def run(cmd, **kw):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def synth_ours(phonwav, phonemes, wav16, raw_copy=None):
    raw = wav16 + ".8k.wav"
    run([phonwav, raw, phonemes])
    run(SOX + [raw, "-r", "16000", wav16])
    if raw_copy:
        os.replace(raw, raw_copy)
    else:
        os.remove(raw)


def synth_text(zsay, text, wav16, raw_copy=None):
    raw = wav16 + ".8k.wav"
    run([zsay, "-o", raw, text])
    run(SOX + [raw, "-r", "16000", wav16])
    if raw_copy:
        os.replace(raw, raw_copy)
    else:
        os.remove(raw)


def synth_espeak(text, wav16, raw_copy=None):
    full = wav16 + ".full.wav"
    low = wav16 + ".8k.wav"
    run(["espeak-ng", "-w", full, text])
    run(SOX + [full, "-r", str(RATE), low])
    run(SOX + [low, "-r", "16000", wav16])
    os.remove(full)
    if raw_copy:
        os.replace(low, raw_copy)
    else:
        os.remove(low)


def recognise(wav16, vocabulary, grammar_path, single):
    """Words heard in the file: one word of the vocabulary when `single`, else
    any sequence of them."""
    repeat = "" if single else "+"
    with open(grammar_path, "w") as g:
        g.write("#JSGF V1.0;\ngrammar test;\npublic <s> = ( " + " | ".join(sorted(set(vocabulary))) + " )"
                + repeat + " ;\n")
    res = subprocess.run(
        ["pocketsphinx_continuous", "-infile", wav16, "-jsgf", grammar_path, "-hmm", MODEL + "/en-us",
         "-dict", DICT, "-logfn", "/dev/null"],
        check=False, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return " ".join(res.stdout.split()).split()


def edit_distance(ref, hyp):
    d = list(range(len(hyp) + 1))
    for i, r in enumerate(ref, 1):
        prev, d[0] = d[0], i
        for j, h in enumerate(hyp, 1):
            prev, d[j] = d[j], min(d[j] + 1, d[j - 1] + 1, prev + (r != h))
    return d[len(hyp)]


def items():
    """(test, id, words, vocabulary, contour, text) for every item of the
    benchmark; `text` is what a voice that reads text is given: the words, and
    a period where the phoneme voice speaks a falling statement contour."""
    out = []
    for kind, lists in (("rhyme-initial", material.RHYME_INITIAL), ("rhyme-final", material.RHYME_FINAL)):
        for ens in lists:
            for w in ens.split():
                out.append((kind, w, w, ens.split(), False, w))
    for i, s in enumerate(material.digit_strings()):
        out.append(("digits", "d%02d" % i, s, material.DIGIT_WORDS, True, s + "."))
    for i, s in enumerate(material.digit_strings()):
        numerals = " ".join(str(material.DIGIT_WORDS.index(w)) for w in s.split())
        out.append(("digits-numerals", "n%02d" % i, s, material.DIGIT_WORDS, True, numerals + "."))
    vocab = sorted({w for s in material.SENTENCES for w in s.split()})
    for i, s in enumerate(material.SENTENCES):
        out.append(("sentences", "s%02d" % i, s, vocab, True, s + "."))
    return out


def voice_reads(voice, kind):
    """Numerals only mean something to the voices that read text."""
    return voice != "ours" or kind != "digits-numerals"


def evaluate(voice, item, prons, tools, work, keep):
    kind, ident, words, vocab, contour, text = item
    base = os.path.join(work, "%s-%s-%s" % (voice, kind, ident))
    wav16 = base + ".16k.wav"
    raw_copy = base + ".wav" if keep else None
    if voice == "ours":
        synth_ours(tools["phonwav"], phoneme_text(words, prons, contour), wav16, raw_copy)
    elif voice == "text":
        synth_text(tools["zsay"], text, wav16, raw_copy)
    else:
        # espeak-ng hears the bare words as it always has; numerals as numerals.
        synth_espeak(text.rstrip(".") if kind == "digits-numerals" else words, wav16, raw_copy)
    hyp = recognise(wav16, vocab, base + ".gram", single=kind.startswith("rhyme"))
    os.remove(wav16)
    ref = words.split()
    return kind, ident, ref, hyp, edit_distance(ref, hyp)


KINDS = ("rhyme-initial", "rhyme-final", "digits", "digits-numerals", "sentences")


def summarise(results):
    summary = {}
    for kind in KINDS:
        rows = [r for r in results if r[0] == kind]
        words = sum(len(r[2]) for r in rows)
        errors = sum(r[4] for r in rows)
        summary[kind] = round(100.0 * (1 - errors / words), 1) if words else None
    rhyme = [r for r in results if r[0].startswith("rhyme")]
    summary["rhyme"] = round(100.0 * sum(r[2] == r[3] for r in rhyme) / len(rhyme), 1) if rhyme else None
    return summary


def pronunciation_differences(lts_words, words):
    """(word, ours, dictionary's) for every word whose letter-to-sound
    pronunciation matches none of the dictionary's, compared as the
    letter-to-sound benchmark does (stress ignored, schwa as AH)."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "lts"))
    import lts_bench  # noqa: E402
    words = sorted(set(words))
    res = subprocess.run([lts_words], input="".join(w + "\n" for w in words), check=True,
                         stdout=subprocess.PIPE, text=True)
    dictionary = lts_bench.read_dict()
    out = []
    for line in res.stdout.splitlines():
        word, phonemes = line.split("\t")[:2]
        ours = lts_bench.tokens(phonemes)
        variants = dictionary.get(word, [])
        if not any(lts_bench.distance(ours, v) == 0 for v in variants):
            out.append((word, phonemes, " / ".join(" ".join(v) for v in variants)))
    return out


def print_table(report, voices):
    def value(voice, kind):
        return report.get(voice, {}).get("summary", {}).get(kind)

    def ratio(a, b):
        return "%.2f" % (a / b) if a is not None and b else "-"

    def show(v):
        return v if v is not None else "-"

    rows = ["rhyme", "rhyme-initial", "rhyme-final", "digits", "sentences"]
    if "text" not in voices:
        print("%-14s %8s %8s %8s" % ("test", "ours", "espeak", "ratio"))
        for kind in rows:
            o, e = value("ours", kind), value("espeak", kind)
            print("%-14s %8s %8s %8s" % (kind, show(o), show(e), ratio(o, e)))
    else:
        rows.insert(4, "digits-numerals")
        print("%-15s %8s %8s %8s %8s %8s" % ("test", "ours", "text", "espeak", "ours/es", "text/es"))
        for kind in rows:
            o, t, e = value("ours", kind), value("text", kind), value("espeak", kind)
            print("%-15s %8s %8s %8s %8s %8s" % (kind, show(o), show(t), show(e), ratio(o, e), ratio(t, e)))
        print("(ours: from dictionary phonemes through phonwav; text: from plain text through zsay)")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    ap = argparse.ArgumentParser()
    ap.add_argument("--phonwav", default=os.path.join(root, "build", "tools", "phonwav", "phonwav"))
    ap.add_argument("--text", action="store_true", help="also speak the material from plain text through zsay")
    ap.add_argument("--zsay", help="the zsay tool for --text (default: next to phonwav's build)")
    ap.add_argument("--lts-words", help="the lts_words tool for --text's pronunciation check "
                    "(default: in phonwav's build; skipped when missing)")
    ap.add_argument("--out", default=os.path.join(tempfile.gettempdir(), "zv_intelligibility"))
    ap.add_argument("--only", choices=["ours", "text", "espeak"])
    ap.add_argument("--spectrograms", action="store_true", help="keep the 8474 Hz WAVs and draw a few spectrograms")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--tests", default="rhyme,digits,sentences", help="comma-separated subset to run")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    build = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(args.phonwav))))
    tools = {"phonwav": args.phonwav,
             "zsay": args.zsay or os.path.join(build, "tools", "zsay", "zsay")}
    lts_words = args.lts_words or os.path.join(build, "bench", "lts", "lts_words")
    text_mode = args.text or args.only == "text"
    if text_mode and not os.access(tools["zsay"], os.X_OK):
        sys.exit("no zsay at %s (give --zsay PATH)" % tools["zsay"])

    wanted = args.tests.split(",")
    all_items = [it for it in items() if any(it[0].startswith(t) for t in wanted)]
    if not text_mode:
        all_items = [it for it in all_items if it[0] != "digits-numerals"]
    prons = load_dictionary({w for it in all_items for w in it[2].split()})
    voices = [args.only] if args.only else (["ours", "text", "espeak"] if text_mode else ["ours", "espeak"])
    report = {}
    for voice in voices:
        mine = [it for it in all_items if voice_reads(voice, it[0])]
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda it: evaluate(voice, it, prons, tools, args.out, args.spectrograms),
                                    mine))
        report[voice] = {"summary": summarise(results),
                         "errors": [[r[0], " ".join(r[2]), " ".join(r[3])] for r in results if r[4]]}
    if text_mode and os.access(lts_words, os.X_OK):
        diffs = pronunciation_differences(lts_words, [w for it in all_items for w in it[2].split()])
        report["pronunciations_differing"] = [list(d) for d in diffs]
    if args.spectrograms:
        for w in ("rhyme-initial-bat", "rhyme-final-back", "rhyme-final-bath", "sentences-s00"):
            for voice in voices:
                wav = os.path.join(args.out, "%s-%s.wav" % (voice, w))
                if os.path.exists(wav):
                    run(["sox", wav, "-n", "spectrogram", "-x", "900", "-y", "300", "-o", wav[:-4] + ".png"])
    with open(os.path.join(args.out, "report.json"), "w") as f:
        json.dump(report, f, indent=1)

    print_table(report, voices)
    print("(percent correct; digits and sentences are 100 - word error rate)  details: %s/report.json" % args.out)
    if "pronunciations_differing" in report:
        diffs = report["pronunciations_differing"]
        print("letter-to-sound pronunciations that match no dictionary entry: %d" % len(diffs))
        for word, ours, theirs in diffs:
            print("  %-10s ours %-16s dictionary %s" % (word, ours, theirs))
    if "text" in report and "ours" in report:
        # Digits written as numerals are held against the same digits spoken
        # from phonemes.
        misheard = {(e[0], e[1]) for e in report["ours"]["errors"]}
        worse = [e for e in report["text"]["errors"]
                 if (e[0].replace("digits-numerals", "digits"), e[1]) not in misheard]
        print("misheard from text but heard right from phonemes: %d" % len(worse))
        for kind, ref, hyp in worse:
            print("  %-15s %s -> %s" % (kind, ref, hyp or "(nothing)"))


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Intelligibility of the built-in voice, measured with a speech recogniser,
beside two peers in the same run.

    bench/intelligibility/run.py --build DIR [--voices ours,flite,espeak]
        [--tests rhyme,sentences,story,digits] [--passes 3] [--jobs N]
        [--refresh-peers] [--keep] [--json PATH]
    bench/intelligibility/run.py --human [--jobs N]

DIR is a build folder with tools/zsay/zsay (e.g. build/release). Our voice
speaks plain text through zsay (the whole synthesizer); the peers are flite
(its default voice) and espeak-ng, both resampled to 8474 Hz, our rate.
Every voice is heard by the same listener (listener.py): common level and
noise floor, talker adaptation of the cepstral mean, wide beams, three
passes with their own noise. Printed: rhyme test words right, the word
error rate of each sentence set (everyday sentences, and longer story
sentences full of function words) and digit error rate, each with a 95 %
bootstrap interval over the items; how often each voice missed each
function word; and the most frequent confusions of our voice. The peers'
results are cached under DIR/intelligibility and reused while the bench and
the peers' programs stay the same; --voices ours shows only ours. A subset
of --tests adapts the listener to the talker on that subset alone, so its
figures differ a little from the full run's, which is the reference. --keep
keeps the work folder: every voice's sound of every item, as it spoke it.

--human decodes recorded human speech (the LibriVox utterances of
pocketsphinx-testdata, full band and resampled to 8474 Hz) with the same
listener for a range of word insertion penalties: the check of the
instrument, and how the free-order grammars' penalty was chosen.
"""
import argparse
import collections
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import listener  # noqa: E402
import material  # noqa: E402
import scoring  # noqa: E402

OUR_RATE = 8474
PEERS = ("flite", "espeak")
NAMES = {"ours": "ours", "flite": "flite", "espeak": "espeak-ng", "human": "human", "human8k": "human at 8474 Hz"}
LIBRIVOX = "/usr/share/pocketsphinx/test/data/librivox"


# ---------------------------------------------------------------- material

def items(tests, work):
    """Every item: id, kind, the words spoken (ref), the text a voice reads,
    the grammar file and the word insertion penalty of its decoding."""
    out = []
    if "rhyme" in tests:
        for e, (kind, words) in enumerate(material.rhyme_items()):
            gram = os.path.join(work, "rhyme%02d.gram" % e)
            listener.write_grammar(gram, words, free_order=False)
            for k, w in enumerate(words):
                out.append(dict(id="r%02d-%d" % (e, k), kind=kind, ref=[w], text=w + ".", gram=gram, wip=None))
    if "sentences" in tests:
        gram = os.path.join(work, "sentences.gram")
        listener.write_grammar(gram, material.sentence_vocabulary(), free_order=True)
        for i, s in enumerate(material.SENTENCES):
            out.append(dict(id="s%02d" % i, kind="sentences", ref=s.split(), text=s[0].upper() + s[1:] + ".",
                            gram=gram, wip=listener.FREE_ORDER_WIP))
    if "story" in tests:
        gram = os.path.join(work, "story.gram")
        listener.write_grammar(gram, material.sentence_vocabulary(material.STORY_SENTENCES), free_order=True)
        for i, s in enumerate(material.STORY_SENTENCES):
            out.append(dict(id="t%02d" % i, kind="story", ref=s.split(), text=s[0].upper() + s[1:] + ".",
                            gram=gram, wip=listener.FREE_ORDER_WIP))
    if "digits" in tests:
        gram = os.path.join(work, "digits.gram")
        listener.write_grammar(gram, material.DIGIT_WORDS, free_order=True)
        for i, s in enumerate(material.digit_strings()):
            out.append(dict(id="d%02d" % i, kind="digits", ref=s.split(), text=s + ".", gram=gram,
                            wip=listener.FREE_ORDER_WIP))
    return out


def human_items(work, vocabulary_extra=()):
    refs = {}
    with open(os.path.join(LIBRIVOX, "transcription")) as f:
        for line in f:
            words = line.split()
            refs[words[-1].strip("()")] = [w for w in words[:-1] if w not in ("<s>", "</s>")]
    gram = os.path.join(work, "human.gram")
    listener.write_grammar(gram, {w for r in refs.values() for w in r} | set(vocabulary_extra), free_order=True)
    return [dict(id=name, kind="sentences", ref=ref, path=os.path.join(LIBRIVOX, name + ".wav"), gram=gram,
                 wip=None) for name, ref in sorted(refs.items())]


# ------------------------------------------------------------------ voices

def run_quiet(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def speak(voice, item, tools, path):
    """The item as 16 kHz samples, as `voice` says it."""
    if voice == "ours":
        run_quiet([tools["zsay"], "-o", path, item["text"]])
        return listener.read_audio(path)
    if voice == "flite":
        run_quiet(["flite", "-t", item["text"], "-o", path])
        return listener.read_audio(path, via_rate=OUR_RATE)
    if voice == "espeak":
        run_quiet(["espeak-ng", "-w", path, item["text"]])
        return listener.read_audio(path, via_rate=OUR_RATE)
    # Recorded speech, full band or in our voice's band.
    return listener.read_audio(item["path"], via_rate=OUR_RATE if voice == "human8k" else None)


def tool_version(voice):
    cmd = {"flite": ["flite", "--version"], "espeak": ["espeak-ng", "--version"]}[voice]
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout.strip()


# --------------------------------------------------------------- listening

def prepare(task):
    """Speaks one item, keeps it at the common level, and decodes it once
    (silence trimmed) for the talker's cepstral mean: (voice, id, mean,
    frames)."""
    voice, item, tools, work, dictionary = task
    base = os.path.join(work, voice, item["id"])
    x = listener.normalise(speak(voice, item, tools, base + ".synth.wav"))
    np.save(base + ".npy", x)
    mean, frames = listener.talker_mean(x, item["id"] + ":cmn", base + ".cmn.wav", item["gram"], dictionary,
                                        wip=item["wip"])
    return voice, item["id"], mean, frames


def listen(task):
    """One scoring pass over one item: (voice, id, pass, words heard)."""
    voice, item, npass, hmm, work, dictionary, wip = task
    base = os.path.join(work, voice, item["id"])
    x = listener.with_noise(np.load(base + ".npy"), "%s:%d" % (item["id"], npass))
    wav = "%s.p%d.w%s.wav" % (base, npass, wip)
    listener.write_wav(wav, x)
    hyp, _ = listener.decode(wav, item["gram"], dictionary, hmm=hmm, wip=wip)
    os.remove(wav)
    return voice, item["id"], npass, hyp


def talker_models(pool, voices, all_items, tools, work, dictionary):
    """Speaks every item with every voice and makes each voice its model
    copy that starts from the voice's own cepstral mean: {voice: folder}."""
    estimates = {v: [] for v in voices}
    for v, _, mean, frames in pool.map(prepare, [(v, it, tools, work, dictionary)
                                                 for v in voices for it in all_items], chunksize=2):
        estimates[v].append((mean, frames))
    models = {}
    for v in voices:
        mean = listener.pooled_mean(estimates[v])
        found = sum(m is not None for m, _ in estimates[v])
        print("%s: talker's cepstral mean from %d of %d items" % (NAMES[v], found, len(estimates[v])),
              file=sys.stderr)
        if mean is None:
            sys.exit("pocketsphinx logged no cepstral mean for %s" % NAMES[v])
        models[v] = listener.adapted_model(os.path.join(work, v, "model"), mean)
    return models


def measure(voices, all_items, tools, work, dictionary, passes, jobs, wips=None):
    """{voice: [item with its hyps]} for every voice; with `wips`, the scoring
    passes are repeated for each penalty ({(voice, wip): [...]})."""
    for v in voices:
        os.makedirs(os.path.join(work, v), exist_ok=True)
    with concurrent.futures.ProcessPoolExecutor(jobs) as pool:
        models = talker_models(pool, voices, all_items, tools, work, dictionary)
        tasks, keys = [], []
        for v in voices:
            for w in wips or [None]:
                for it in all_items:
                    for p in range(passes):
                        tasks.append((v, it, p, models[v], work, dictionary, it["wip"] if w is None else w))
                        keys.append((v, w))
        heard = {}
        for key, (v, ident, p, hyp) in zip(keys, pool.map(listen, tasks, chunksize=2)):
            heard.setdefault(key, {}).setdefault(ident, [None] * passes)[p] = hyp
    out = {}
    for key, by_id in heard.items():
        out[key if wips else key[0]] = [dict(id=it["id"], kind=it["kind"], ref=it["ref"], hyps=by_id[it["id"]])
                                        for it in all_items]
    return out


# ------------------------------------------------------------------ caching

def cache_key(voice, tests, passes):
    h = hashlib.sha1()
    for name in ("run.py", "listener.py", "material.py"):
        with open(os.path.join(HERE, name), "rb") as f:
            h.update(f.read())
    h.update(("%s|%s|%d|%s" % (voice, ",".join(sorted(tests)), passes, tool_version(voice))).encode())
    return h.hexdigest()


def load_cached(path, key):
    try:
        with open(path) as f:
            data = json.load(f)
        return data["results"] if data.get("key") == key else None
    except (OSError, ValueError, KeyError):
        return None


def save_cached(path, key, results):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump({"key": key, "results": results}, f)


# ------------------------------------------------------------------ report

def cell(fig):
    return "%.1f [%.1f, %.1f]" % fig if fig else "-"


ROWS = [("rhyme", "rhyme test, words right %"), ("rhyme-initial", "  first consonant varies"),
        ("rhyme-final", "  last consonant varies"), ("sentences", "sentences, word error rate %"),
        ("story", "story sentences, word error rate %"), ("digits", "digit strings, digit error rate %")]


def all_figures(results):
    figs = scoring.figures(results)
    for kind in ("rhyme-initial", "rhyme-final"):
        sub = scoring.figures([dict(r, kind="rhyme") for r in results if r["kind"] == kind])
        if "rhyme" in sub:
            figs[kind] = sub["rhyme"]
    return figs


def print_table(figs, voices, passes):
    print("intelligibility at 8474 Hz: level %g dBFS, noise %g dB below, %d passes; "
          "value [95 %% bootstrap interval over the items]" % (listener.LEVEL_DBFS, listener.NOISE_BELOW_DB, passes))
    print("%-34s" % "test" + "".join("%-22s" % NAMES[v] for v in voices))
    for kind, label in ROWS:
        if any(kind in figs[v] for v in voices):
            print("%-34s" % label + "".join("%-22s" % cell(figs[v].get(kind)) for v in voices))


def print_function_words(results, voices):
    """Misses (deleted or heard as another word) of each function word over
    every pass of both sentence sets, per voice."""
    misses = {v: scoring.word_misses(results[v], material.FUNCTION_WORDS) for v in voices}
    first = results[voices[0]]
    spoken = collections.Counter(w for r in first if r["kind"] in ("sentences", "story") for w in r["ref"])
    passes = len(first[0]["hyps"])
    print("\nfunction words missed over all passes of both sentence sets (of spoken x passes):")
    print("%-10s" % "word" + "".join("%-14s" % NAMES[v] for v in voices))
    for w in material.FUNCTION_WORDS:
        print("%-10s" % w + "".join("%-14s" % ("%d / %d" % (misses[v][w], spoken[w] * passes))
                                    for v in voices))
    return misses


def print_confusions(results, prons, top=15):
    rhyme = scoring.rhyme_confusions(results, prons)
    if rhyme:
        print("\nours, rhyme test confusions (spoken -> heard, count over all passes):")
        for what, n in rhyme.most_common(top):
            print("  %4d  %s" % (n, what))
    words = scoring.word_confusions(results)
    if words:
        print("ours, sentence and digit word errors (spoken -> heard, count over all passes):")
        for what, n in words.most_common(top):
            print("  %4d  %s" % (n, what))


def first_prons(words):
    prons = {}
    with open(listener.DICT, encoding="utf-8") as f:
        for line in f:
            p = line.split()
            if p and p[0] in words and p[0] not in prons:
                prons[p[0]] = p[1:]
    return prons


# -------------------------------------------------------------------- main

def check_human(args, work, dictionary):
    """Word error rates of recorded human speech for a range of insertion
    penalties, on a grammar of the utterances' own words and on one that
    also holds the sentence test's vocabulary (a choice of words as wide as
    the sentence test's)."""
    wips = [0.65, 0.1, 0.01, 0.001, 0.0001, 1e-6]
    grammars = (("their own words", ()), ("their words and the sentence test's", material.sentence_vocabulary()))
    for label, extra in grammars:
        hitems = human_items(work, extra)
        missing = listener.write_dictionary(dictionary, {w for it in hitems for w in it["ref"]} | set(extra))
        if missing:
            sys.exit("not in the dictionary: " + " ".join(sorted(missing)))
        res = measure(["human", "human8k"], hitems, {}, work, dictionary, args.passes, args.jobs, wips=wips)
        vocabulary = len({w for it in hitems for w in it["ref"]} | set(extra))
        print("recorded human speech (%s, %d utterances, %d words), free-order grammar of %s (%d words)"
              % (LIBRIVOX, len(hitems), sum(len(it["ref"]) for it in hitems), label, vocabulary))
        print("  %-26s %-24s %s" % ("word insertion penalty", "WER %, full band", "WER %, resampled to 8474 Hz"))
        for w in wips:
            print("  %-26s %-24s %s" % (("%g" % w) + (" (default)" if w == 0.65 else ""),
                                        cell(scoring.figures(res[("human", w)])["sentences"]),
                                        cell(scoring.figures(res[("human8k", w)])["sentences"])))
        for it in res[("human", listener.FREE_ORDER_WIP)]:
            print("    %s\n     heard: %s" % (" ".join(it["ref"]), " | ".join(" ".join(h) for h in it["hyps"])))
        for v in ("human", "human8k"):
            shutil.rmtree(os.path.join(work, v))


def main():
    root = os.path.dirname(os.path.dirname(HERE))
    ap = argparse.ArgumentParser(description="intelligibility of our voice beside flite and espeak-ng")
    ap.add_argument("--build", default=os.path.join(root, "build", "release"), help="build folder with tools/zsay")
    ap.add_argument("--voices", default="ours,flite,espeak")
    ap.add_argument("--tests", default="rhyme,sentences,story,digits")
    ap.add_argument("--passes", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--refresh-peers", action="store_true", help="measure the peers again even if cached")
    ap.add_argument("--keep", action="store_true", help="keep the work folder (levelled items as .npy)")
    ap.add_argument("--json", help="write figures and results to this file")
    ap.add_argument("--human", action="store_true", help="check the listener on recorded human speech")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    work = tempfile.mkdtemp(prefix="zv-intel-")
    dictionary = os.path.join(work, "words.dict")
    try:
        if args.human:
            check_human(args, work, dictionary)
            return
        tools = {"zsay": os.path.join(build, "tools", "zsay", "zsay")}
        voices = [v for v in args.voices.split(",") if v]
        if "ours" in voices and not os.access(tools["zsay"], os.X_OK):
            sys.exit("no zsay at %s (build it: cmake --build %s --target zsay)" % (tools["zsay"], build))
        tests = [t for t in args.tests.split(",") if t]
        all_items = items(tests, work)
        missing = listener.write_dictionary(dictionary, {w for it in all_items for w in it["ref"]})
        if missing:
            sys.exit("not in the dictionary: " + " ".join(sorted(missing)))

        results = {}
        cache = os.path.join(build, "intelligibility")
        keys = {v: cache_key(v, tests, args.passes) for v in voices if v in PEERS}
        files = {v: os.path.join(cache, "%s-%s.json" % (v, "-".join(sorted(tests)))) for v in keys}
        for v in keys:
            cached = None if args.refresh_peers else load_cached(files[v], keys[v])
            if cached is not None:
                results[v] = cached
        todo = [v for v in voices if v not in results]
        results.update(measure(todo, all_items, tools, work, dictionary, args.passes, args.jobs))
        for v in todo:
            if v in keys:
                save_cached(files[v], keys[v], results[v])

        figs = {v: all_figures(results[v]) for v in voices}
        print_table(figs, voices, args.passes)
        print("(peers %s: %s)" % ("cached" if set(keys) - set(todo) else "measured now", cache))
        misses = None
        if "sentences" in tests or "story" in tests:
            misses = print_function_words(results, voices)
        if "ours" in results:
            print_confusions(results["ours"], first_prons(material.all_words()))
        if args.json:
            with open(args.json, "w") as f:
                json.dump({"figures": figs, "function_word_misses": misses, "results": results}, f, indent=1)
    finally:
        if args.keep:
            print("work folder: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

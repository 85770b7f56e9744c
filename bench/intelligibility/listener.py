"""The listening step of the intelligibility benchmark: pocketsphinx, with
every voice brought to the same footing first.

- Level: each item is scaled to an active speech level of -26 dBFS (the RMS
  of the 20 ms frames within 30 dB of the loudest one).
- A common noise floor: white noise 50 dB below that level, seeded per item
  and pass, so that no voice's digital silence or quantisation noise decides
  the score.
- Talker adaptation: pocketsphinx starts every file from a cepstral mean for
  wideband speech and hardly adapts within a short file, and the model's
  feat.params overrides -cmn/-cmninit given on the command line. So every
  item of a voice is decoded once (silence trimmed), the live-CMN estimates
  that pocketsphinx logs are averaged, weighted by frames, and the scoring
  passes decode with a copy of the model folder whose feat.params carries
  that mean as -cmninit.
- Wide beams: with the defaults some items get no answer at all.
"""
import os
import re
import subprocess
import wave
import zlib

import numpy as np

MODEL = "/usr/share/pocketsphinx/model/en-us"
HMM = MODEL + "/en-us"
DICT = MODEL + "/cmudict-en-us.dict"
RATE = 16000
FRAME = RATE // 50  # 20 ms
LEVEL_DBFS = -26.0
NOISE_BELOW_DB = 50.0
ACTIVE_RANGE_DB = 30.0
BEAMS = ["-beam", "1e-80", "-pbeam", "1e-80", "-wbeam", "1e-60"]
# Word insertion penalty of the free-order grammars, chosen on recorded human
# speech (run.py --human); the closed rhyme sets keep the decoder's default.
FREE_ORDER_WIP = 0.001
SOX = ["sox", "-V1", "-D"]


def read_audio(path, via_rate=None):
    """Samples of a sound file at 16 kHz as floats in [-1, 1); with
    `via_rate` the sound is first resampled to that rate (the band limit of
    an 8474 Hz voice)."""
    chain = (["rate", str(via_rate)] if via_rate else []) + ["rate", str(RATE)]
    raw = subprocess.run(SOX + [path, "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-"] + chain,
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    return np.frombuffer(raw, dtype="<i2").astype(np.float64) / 32768.0


def frame_powers(x):
    n = len(x) // FRAME
    if n == 0:
        return np.array([np.mean(x * x)]) if len(x) else np.array([0.0])
    return np.mean(x[:n * FRAME].reshape(n, FRAME) ** 2, axis=1)


def active_frames(x):
    p = frame_powers(x)
    return p >= p.max() * 10 ** (-ACTIVE_RANGE_DB / 10)


def active_level(x):
    """RMS of the frames within 30 dB of the loudest frame."""
    p = frame_powers(x)
    return float(np.sqrt(np.mean(p[p >= p.max() * 10 ** (-ACTIVE_RANGE_DB / 10)])))


def normalise(x):
    level = active_level(x)
    if level <= 0:
        return x
    return x * (10 ** (LEVEL_DBFS / 20) / level)


def with_noise(x, seed_text):
    """The item (already at the common level) with its noise floor; the seed
    comes from the item and the pass."""
    rng = np.random.default_rng(zlib.crc32(seed_text.encode()))
    sigma = 10 ** ((LEVEL_DBFS - NOISE_BELOW_DB) / 20)
    return x + rng.normal(0.0, sigma, len(x))


def trimmed(x, margin_frames=3):
    """The stretch from the first to the last active frame, with a little
    margin."""
    act = np.flatnonzero(active_frames(x))
    if len(act) == 0:
        return x
    a = max(0, act[0] - margin_frames) * FRAME
    b = min(len(x), (act[-1] + 1 + margin_frames) * FRAME)
    return x[a:b]


def write_wav(path, x):
    pcm = np.clip(np.round(x * 32768.0), -32768, 32767).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())


def write_grammar(path, vocabulary, free_order):
    """One word of the vocabulary, or with `free_order` any sequence of them."""
    with open(path, "w") as g:
        g.write("#JSGF V1.0;\ngrammar test;\npublic <s> = ( " + " | ".join(sorted(set(vocabulary))) + " )"
                + ("+" if free_order else "") + " ;\n")


def write_dictionary(path, words, extra=None):
    """The pronunciations of `words` (every variant) from the shipped
    dictionary, in a file of their own: decoding loads it far faster than the
    whole dictionary. `extra` maps further words to pronunciations."""
    wanted = set(words)
    found = set()
    with open(DICT, encoding="utf-8") as f, open(path, "w") as out:
        for line in f:
            head = line.split(" ", 1)[0]
            base = head.split("(")[0]
            if base in wanted:
                out.write(line)
                found.add(base)
        for word, pron in (extra or {}).items():
            out.write("%s %s\n" % (word, pron))
            found.add(word)
    return wanted - found


CMN_UPDATE = re.compile(r"cmn_live\.c\(\d+\): Update to\s+<([^>]*)>")


def decode(wav, grammar, dictionary, hmm=HMM, wip=None, log=None):
    """(words heard, last live cepstral mean logged or None)."""
    cmd = ["pocketsphinx_continuous", "-infile", wav, "-jsgf", grammar, "-hmm", hmm, "-dict", dictionary] + BEAMS
    if wip is not None:
        cmd += ["-wip", str(wip)]
    logfile = log or wav + ".log"
    cmd += ["-logfn", logfile]
    res = subprocess.run(cmd, check=False, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    mean = None
    if os.path.exists(logfile):
        with open(logfile, errors="replace") as f:
            found = CMN_UPDATE.findall(f.read())
        if found:
            mean = [float(v) for v in found[-1].split()]
        if log is None:
            os.remove(logfile)
    return res.stdout.split(), mean


def talker_mean(x, seed_text, wav, grammar, dictionary, wip=None):
    """(cepstral mean pocketsphinx estimates for the item, trimmed of
    silence, and the frames it came from), or (None, 0): pocketsphinx logs
    its estimate only when frames are left over for the end of the
    utterance, which depends on where the file ends. Padding the file until
    it logs one would pull the mean toward the noise floor, so such an item
    simply adds nothing to the talker's mean."""
    t = trimmed(with_noise(x, seed_text))
    write_wav(wav, t)
    _, mean = decode(wav, grammar, dictionary, wip=wip)
    os.remove(wav)
    return (mean, len(t) // (RATE // 100)) if mean is not None else (None, 0)


def pooled_mean(estimates):
    """Frame-weighted average of (cepstral mean, frames) pairs."""
    usable = [(m, n) for m, n in estimates if m is not None and n > 0]
    if not usable:
        return None
    w = np.array([n for _, n in usable], dtype=np.float64)
    means = np.array([m for m, _ in usable])
    return list(np.sum(means * w[:, None], axis=0) / w.sum())


def adapted_model(folder, mean):
    """A copy of the acoustic model (symbolic links) whose feat.params starts
    the cepstral mean at `mean`."""
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(HMM):
        target = os.path.join(folder, name)
        if name == "feat.params" or os.path.lexists(target):
            continue
        os.symlink(os.path.join(HMM, name), target)
    with open(os.path.join(HMM, "feat.params")) as f:
        lines = [ln for ln in f.read().splitlines() if not ln.startswith("-cmninit")]
    lines.append("-cmninit " + ",".join("%.2f" % v for v in mean))
    with open(os.path.join(folder, "feat.params"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return folder

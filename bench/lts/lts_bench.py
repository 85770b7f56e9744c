#!/usr/bin/python3
"""Measures the letter-to-sound rules against the CMU pronouncing dictionary.

Words are ranked by the unigram probabilities of pocketsphinx-en-us's language
model; the most frequent N that the dictionary holds are run through lts_words
and compared phoneme by phoneme (stress ignored; AX counts as AH and IX as IH,
which the dictionary does not tell apart; the flap DX as T or D).

usage: lts_bench.py LTS_WORDS_TOOL [--rules FILE] [--top N] [--errors K]
                    [--check-text FILE ...]
"""
import argparse
import json
import math
import os
import re
import struct
import subprocess
import sys

MODEL = '/usr/share/pocketsphinx/model/en-us'
LM = os.path.join(MODEL, 'en-us.lm.bin')
DICT = os.path.join(MODEL, 'cmudict-en-us.dict')

PAIRS = {'AA', 'AH', 'AX', 'AY', 'AE', 'EH', 'AW', 'EY', 'AO', 'DH', 'DX', 'OY', 'ZH',
         'UH', 'OW', 'IH', 'IX', 'IY', 'UW', 'TH', 'TX', 'SH', 'KX', 'PX', 'ER', 'NG'}
SAME = {'AX': 'AH', 'IX': 'IH', 'TX': 'T', 'PX': 'P', 'KX': 'K', 'DX': 'T|D', 'J': 'JH',
        'HH': 'H'}


def read_unigrams():
    """(word, probability) pairs from the binary trie language model."""
    data = open(LM, 'rb').read()
    if not data.startswith(b'Trie Language Model'):
        sys.exit('unexpected language model format')
    order = data[19]
    counts = struct.unpack_from('<%dI' % order, data, 20)
    n1 = counts[0]
    # Quantised probabilities: a type word, then 2^16 probability bins for
    # every higher order and 2^16 backoff bins for every middle order.
    tables = (order - 1) + (order - 2)
    off = 20 + 4 * order + 4 + tables * 65536 * 4
    nexts = [struct.unpack_from('<I', data, off + 12 * i + 8)[0] for i in range(n1 + 1)]
    if nexts[0] != 0 or any(b < a for a, b in zip(nexts, nexts[1:])):
        sys.exit('could not find the unigram table')
    words = data.split(b'\0')[-(n1 + 1):-1]
    log_base = math.log10(1.0001)
    out = []
    for i, w in enumerate(words):
        p = struct.unpack_from('<f', data, off + 12 * i)[0]
        out.append((w.decode('latin1'), 10 ** (p * log_base)))
    return out


def read_dict():
    prons = {}
    for line in open(DICT, encoding='latin1'):
        parts = line.split()
        if not parts:
            continue
        word = re.sub(r'\(\d+\)$', '', parts[0])
        phones = [SAME.get(re.sub(r'\d', '', p), re.sub(r'\d', '', p)) for p in parts[1:]]
        prons.setdefault(word, []).append(phones)
    return prons


def tokens(text):
    """Phoneme text of the synthesizer as a list of ARPAbet-like symbols."""
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == ' ':  # a pause, not a sound
            i += 1
        elif c.islower():
            out.append(SAME.get(c.upper(), c.upper()))
            i += 1
        elif text[i:i + 2] == 'CH':
            out.append('CH'); i += 2
        elif text[i:i + 2] == 'WH':
            out += ['H', 'W']; i += 2
        elif text[i:i + 2] in PAIRS:
            p = text[i:i + 2]
            out.append(SAME.get(p, p)); i += 2
        else:
            out.append('?' + c); i += 1
    return out


def read_text(path):
    """The text of a file; for JSON only its string values, without markup,
    and without a speech pack's keywords: those are what people type (with
    their misspellings and texting words), never what the doctor says."""
    raw = open(path, encoding='utf-8', errors='replace').read()
    if not path.endswith('.json'):
        return raw
    out = []

    def walk(v):
        if isinstance(v, str):
            out.append(v)
        elif isinstance(v, list):
            for x in v:
                walk(x)
        elif isinstance(v, dict):
            for k, x in v.items():
                if k != 'keywords':
                    walk(x)
    walk(json.loads(raw))
    # Voice commands such as <<P3 and script tags are not words.
    return re.sub(r'<<\w+|<[^>]*>|>>', ' ', '\n'.join(out))


def same(a, b):
    return a == b or (a == 'T|D' and b in ('T', 'D')) or (b == 'T|D' and a in ('T', 'D'))


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        cur = [i]
        for j, y in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (0 if same(x, y) else 1)))
        prev = cur
    return prev[-1]


def run_rules(tool, rules, words):
    cmd = [tool] + ([rules] if rules else [])
    res = subprocess.run(cmd, input='\n'.join(words) + '\n', capture_output=True, text=True,
                         check=True)
    got = {}
    for line in res.stdout.splitlines():
        parts = line.split('\t')
        got[parts[0]] = parts[1] if len(parts) > 1 else ''
    return got


def score(word, text, prons):
    mine = tokens(text)
    best = min(prons[word], key=lambda ref: distance(mine, ref))
    return distance(mine, best), len(best), best, mine


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('tool')
    ap.add_argument('--rules')
    ap.add_argument('--top', type=int, default=10000)
    ap.add_argument('--errors', type=int, default=30)
    ap.add_argument('--check-text', nargs='*', default=[])
    args = ap.parse_args()

    prons = read_dict()
    ranked = sorted(read_unigrams(), key=lambda wp: -wp[1])
    chosen = [(w, p) for w, p in ranked if re.fullmatch(r"[a-z][a-z']*", w) and w in prons]
    chosen = chosen[:args.top]
    got = run_rules(args.tool, args.rules, [w for w, _ in chosen])

    right = edits = ref_len = 0
    w_right = w_total = w_edits = w_ref = 0.0
    errors = []
    for w, p in chosen:
        d, n, best, mine = score(w, got.get(w, ''), prons)
        right += d == 0
        edits += d
        ref_len += n
        w_total += p
        w_right += p if d == 0 else 0
        w_edits += p * d
        w_ref += p * n
        if d:
            errors.append((p, w, got.get(w, ''), ' '.join(best)))
    n = len(chosen)
    print('words measured: %d (most frequent in the language model that the dictionary holds)' % n)
    print('word types exactly right: %.1f%%' % (100.0 * right / n))
    print('running-text tokens exactly right (frequency-weighted): %.1f%%' % (100.0 * w_right / w_total))
    print('phoneme error rate over types: %.1f%%' % (100.0 * edits / ref_len))
    print('phoneme error rate, frequency-weighted: %.1f%%' % (100.0 * w_edits / w_ref))
    print('\nmost frequent errors (word, rules, dictionary):')
    for p, w, mine, best in errors[:args.errors]:
        print('  %-14s %-22s %s' % (w, mine, best))

    for path in args.check_text:
        text = read_text(path)
        words = sorted({w.lower() for w in re.findall(r"[A-Za-z]+(?:'[A-Za-z]+)*", text)})
        known = [w for w in words if w in prons]
        mine = run_rules(args.tool, args.rules, known)
        wrong = [(w, mine.get(w, ''), ' '.join(min(prons[w], key=lambda r: distance(tokens(mine.get(w, '')), r))))
                 for w in known if score(w, mine.get(w, ''), prons)[0]]
        print('\n%s: %d distinct words, %d in the dictionary, %d wrong' % (path, len(words), len(known), len(wrong)))
        for w, m, b in wrong:
            print('  %-14s %-22s %s' % (w, m, b))
        missing = [w for w in words if w not in prons]
        if missing:
            print('  not in the dictionary: ' + ' '.join(missing))


if __name__ == '__main__':
    main()

#!/usr/bin/python3
"""Independent reference values for the voice effects, written from the
filter definitions (Audio EQ Cookbook low shelf, Freeverb-style combs and
all-passes, one-pole high-passes) rather than from our C++ code. Prints the
values that effects_test.cpp checks. Single precision is imitated with
struct round trips."""
import math, struct

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

RATE = 8474

def shelf(x, bass):
    A = 10 ** (1.5 * bass / 40)
    w0 = 2 * math.pi * 200 / RATE
    c = math.cos(w0); al = math.sin(w0) / 2 * math.sqrt(2)
    sa = 2 * math.sqrt(A) * al
    a0 = (A + 1) + (A - 1) * c + sa
    b = [A * ((A + 1) - (A - 1) * c + sa) / a0, 2 * A * ((A - 1) - (A + 1) * c) / a0,
         A * ((A + 1) - (A - 1) * c - sa) / a0]
    a = [-2 * ((A - 1) + (A + 1) * c) / a0, ((A + 1) + (A - 1) * c - sa) / a0]
    out = []; x1 = x2 = y1 = y2 = 0.0
    for v in x:
        y = b[0] * v + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2
        x2, x1, y2, y1 = x1, v, y1, y
        out.append(f32(y))
    return out

print("shelf bass5 impulse 10000:", [round(v, 3) for v in shelf([10000.0] + [0.0] * 5, 5)])
print("shelf bass9 dc 1000 after 4000:", round(shelf([1000.0] * 4000, 9)[-1], 2),
      "expected gain 13.5 dB =", round(1000 * 10 ** (13.5 / 20), 2))

def reverb_pass(dry, spread, rv):
    combs = [max(1, min(1501, (t + spread) * RATE // 44100)) for t in (1116, 1188, 1277, 1356)]
    aps = [max(1, min(1501, (t + spread) * RATE // 44100)) for t in (556, 441)]
    cb = [[0.0] * n for n in combs]; ci = [0] * 4; st = [0.0] * 4
    ab = [[0.0] * n for n in aps]; ai = [0, 0]
    rc = f32(1 / (2 * math.pi * 250))
    k = f32(rc / f32(rc + f32(1 / RATE)))
    g = f32(0.7 + f32(0.02 * rv))
    h = 0.0; xp = 0.0; wet = []
    for x in dry:
        h = f32(k * f32(h + f32(x - xp))); xp = x
        s = 0.0
        for j in range(4):
            o = cb[j][ci[j]]
            st[j] = f32(f32(st[j] * 0.4) + f32(o * 0.6))
            cb[j][ci[j]] = f32(f32(st[j] * g) + h)
            ci[j] = (ci[j] + 1) % combs[j]
            s = f32(s + o)
        inp = s
        for j in range(2):
            b = ab[j][ai[j]]
            ab[j][ai[j]] = f32(inp + f32(0.5 * b))
            inp = f32(b - inp)
            ai[j] = (ai[j] + 1) % aps[j]
        wet.append(inp)
    return combs, aps, wet

c0, a0, _ = reverb_pass([], 0, 1)
c23, a23, _ = reverb_pass([], 23, 1)
print("delays spread 0:", c0, a0, "spread 23:", c23, a23)

# Reverb 1 alone, mono, on 100 samples of a 500 Hz sine of amplitude 8000.
dry = [float(round(8000 * math.sin(2 * math.pi * 500 * n / RATE))) for n in range(100)]
tail = (150 * 1 + 150) * RATE // 1000
full = dry + [0.0] * tail
def rms(v):
    return f32(math.sqrt(sum(s * s for s in v) / len(v)))
_, _, wl = reverb_pass(full, 0, 1)
_, _, wr = reverb_pass(full, 23, 1)
def scale(w):
    rw = rms(w)
    if rw > 0:
        fac = f32(f32(rms(full) * f32(0.06)) / rw)
        return [f32(s * fac) for s in w]
    return w
wl = scale(wl); wr = scale(wr)
mixed = [f32(f32(f32(wl[n] + wr[n]) * 0.5) + full[n]) for n in range(len(full))]
def rnd(v):
    return int(math.copysign(math.floor(abs(v) + 0.5), v))
out = [max(-32768, min(32767, rnd(v))) for v in mixed]
print("tail", tail, "frames", len(out))
for idx in (0, 50, 99, 214, 300, 600, 2000):
    print(f"reverb1 mono out[{idx}] = {out[idx]}")

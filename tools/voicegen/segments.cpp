#include "tools/voicegen/segments.h"

#include <algorithm>
#include <cmath>

#include "tools/voicegen/phoneme_table.h"

namespace {

constexpr int kNoisePeriod = 110;    // samples in one stretch of frication
constexpr int kClosurePeriod = 100;  // samples in one stretch of closure silence
constexpr double kNasalPole = 270;
constexpr int kSchwa = 6;  // AX: the neutral vocal tract
constexpr int kFlap = 15;  // DX: a tap of the tongue, no closure to release

const PhonemeTarget& T(int code) { return phonemeTarget(code); }

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Formants lerp(const Formants& a, const Formants& b, double t) {
  return {lerp(a.f1, b.f1, t), lerp(a.f2, b.f2, t), lerp(a.f3, b.f3, t),
          lerp(a.b1, b.b1, t), lerp(a.b2, b.b2, t), lerp(a.b3, b.b3, t)};
}

// F1 moves faster than the higher formants at a consonant release.
Formants consonantLerp(const Formants& edge, const Formants& vowel, double t) {
  Formants f = lerp(edge, vowel, t);
  f.f1 = lerp(edge.f1, vowel.f1, std::sqrt(t));
  return f;
}

void setFormants(SynthFrame& fr, const Formants& f) {
  fr.formant[0] = {f.f1, f.b1};
  fr.formant[1] = {f.f2, f.b2};
  fr.formant[2] = {f.f3, f.b3};
  fr.formant[3] = {3300, 400};
  fr.formant[4] = {3750, 600};
}

SynthFrame voicedFrame(const Formants& f, double voicing) {
  SynthFrame fr;
  fr.voiced = true;
  setFormants(fr, f);
  fr.voicing = voicing;
  return fr;
}

SynthFrame fixedFrame(int length, const Formants& f) {
  SynthFrame fr;
  fr.voiced = false;
  fr.length = length;
  setFormants(fr, f);
  return fr;
}

SynthFrame silence(int length) { return fixedFrame(length, T(kSchwa).start); }

SynthFrame withGain(SynthFrame fr, double from, double to) {
  fr.gain_start = from;
  fr.gain_end = to;
  return fr;
}

// Formants at the consonant side of a join with a vowel whose formants are
// `v`: the locus of the consonant's place, pulled toward the vowel as the
// published locus equations describe (onset F2 against vowel F2).
Formants consonantEdge(int c, const Formants& v) {
  const PhonemeTarget& t = T(c);
  Formants e = v;
  e.f1 = t.kind == PhonemeKind::stop ? 250 : 300;
  switch (t.place) {
    case Place::labial:
      e.f2 = 0.80 * v.f2 + 100;
      e.f3 = v.f3 - 200;
      break;
    case Place::dental:
      e.f2 = 0.50 * v.f2 + 700;
      e.f3 = 2650;
      break;
    case Place::alveolar:
      e.f2 = 0.43 * v.f2 + 1220;
      e.f3 = 2700;
      break;
    case Place::palatal:
      e.f2 = 0.30 * v.f2 + 1500;
      e.f3 = 2800;
      break;
    case Place::velar:
      e.f2 = 0.70 * v.f2 + 630;
      e.f3 = e.f2 + 300;
      break;
    case Place::glottal:
    case Place::none:
      e = v;
      break;
  }
  e.b1 = std::max(v.b1, 90.0);
  return e;
}

// A vowel-like sound's formants where it meets its neighbours.
const Formants& startOf(int code) { return T(code).start; }
const Formants& endOf(int code) { return T(code).end; }

// The frication spectrum of a consonant; velars follow the neighbouring vowel.
void setFrication(SynthFrame& fr, int c, const Formants& neighbour) {
  const PhonemeTarget& t = T(c);
  fr.fric = {t.fric_f, t.fric_bw};
  if (t.fric_f <= 0) {
    Formants e = consonantEdge(c, neighbour);
    fr.fric = {std::clamp(0.5 * (e.f2 + e.f3), 1300.0, 3000.0), t.fric_bw};
  }
  fr.fric_flat = t.fric_flat;
}

SynthFrame murmurFrame(int nasal) {
  SynthFrame fr = voicedFrame(T(nasal).start, T(nasal).voicing);
  fr.nasal_pole = kNasalPole;
  fr.nasal_zero = T(nasal).nasal_zero;
  return fr;
}

// The vowel-like sound that decides a velar burst's colour, else a neutral one.
Formants neighbourVowel(int code) { return isVowelLike(code) ? startOf(code) : T(kSchwa).start; }

// ---- release of a stop ----

SynthFrame burstFrame(int stop, int next) {
  const PhonemeTarget& t = T(stop);
  SynthFrame fr = fixedFrame(t.voiced ? 36 : 44, consonantEdge(stop, neighbourVowel(next)));
  setFrication(fr, stop, neighbourVowel(next));
  fr.burst = t.frication * (t.voiced ? 0.7 : 1.0);
  fr.frication = t.frication * (t.voiced ? 0.25 : 0.45);
  return withGain(fr, 1.0, 0.35);
}

// Aspiration after a voiceless stop: noise through the vocal tract while it
// moves from the consonant's locus toward the next sound.
Frames aspirationFrames(int stop, int next, int count) {
  Frames out;
  Formants target = neighbourVowel(next);
  Formants edge = consonantEdge(stop, target);
  for (int i = 0; i < count; ++i) {
    double t = (i + 0.5) / (count + 2.0);
    SynthFrame fr = fixedFrame(kNoisePeriod, consonantLerp(edge, target, t));
    fr.formant[0].bw = 250;  // an open glottis damps F1
    fr.aspiration = 0.45;
    fr.frication = T(stop).frication * 0.12;
    setFrication(fr, stop, target);
    double g0 = 1.0 - 0.15 * i / count, g1 = 1.0 - 0.15 * (i + 1) / count;
    out.push_back(withGain(fr, g0, g1));
  }
  return out;
}

Frames stopRelease(int stop, int next) {
  Frames out;
  if (stop == kFlap) return out;
  out.push_back(burstFrame(stop, next));
  const PhonemeTarget& t = T(stop);
  if (!t.aspirated || isStop(next)) return out;
  int count = isVowelLike(next) || next == 0 ? (t.place == Place::velar ? 4 : 3) : 1;
  Frames asp = aspirationFrames(stop, next, count);
  if (next == 0)
    for (std::size_t i = 0; i < asp.size(); ++i)
      asp[i] = withGain(asp[i], 1.0 - double(i) / asp.size(), 1.0 - double(i + 1) / asp.size());
  out.insert(out.end(), asp.begin(), asp.end());
  return out;
}

// ---- joins ----

// Vowel-like into vowel-like: a glide over four periods, two on each side.
Frames glide(int a, int b, bool first_half) {
  Frames out;
  const Formants& from = endOf(a);
  const Formants& to = startOf(b);
  for (int i = 0; i < 2; ++i) {
    double t = (first_half ? i + 1 : i + 3) / 5.0;
    out.push_back(voicedFrame(lerp(from, to, t), lerp(T(a).voicing, T(b).voicing, t)));
  }
  return out;
}

// A vowel-like sound closing toward a consonant. Vowels last longer before
// voiced consonants than before voiceless ones, and take on the nasality of a
// following nasal: both are strong cues to the consonant.
Frames vowelToConsonant(int v, int c) {
  Frames out;
  const Formants& from = endOf(v);
  Formants edge = consonantEdge(c, from);
  const PhonemeTarget& ct = T(c);
  const PhonemeTarget& vt = T(v);
  bool nasal = ct.kind == PhonemeKind::nasal;
  if (ct.voiced && vt.kind == PhonemeKind::vowel) {
    for (int i = 0; i < 2; ++i) {
      SynthFrame fr = voicedFrame(from, vt.voicing);
      if (nasal) {
        fr.nasal_pole = kNasalPole;
        fr.nasal_zero = ct.nasal_zero;
      }
      out.push_back(fr);
    }
  }
  constexpr int kSteps = 3;
  for (int i = 0; i < kSteps; ++i) {
    double t = (i + 1) / (kSteps + 1.0);
    SynthFrame fr = voicedFrame(consonantLerp(from, edge, t), vt.voicing);
    if (nasal) {
      fr.nasal_pole = kNasalPole;
      fr.nasal_zero = ct.nasal_zero;
    }
    if (i == kSteps - 1) {
      if (ct.kind == PhonemeKind::stop) fr = withGain(fr, 1.0, ct.voiced ? 0.7 : 0.5);
      if (ct.kind == PhonemeKind::fricative) {
        setFrication(fr, c, from);
        fr.frication = ct.frication * 0.3;
        if (!ct.voiced) fr = withGain(fr, 1.0, 0.6);
      }
      if (ct.kind == PhonemeKind::aspirate) {
        fr.aspiration = 0.25;
        fr = withGain(fr, 1.0, 0.6);
      }
    }
    out.push_back(fr);
  }
  return out;
}

// A consonant opening into a vowel-like sound: the voiced formant transition.
Frames consonantToVowel(int c, int v) {
  Frames out;
  const PhonemeTarget& ct = T(c);
  const Formants& to = startOf(v);
  Formants edge = ct.kind == PhonemeKind::aspirate ? to : consonantEdge(c, to);
  // After aspiration the tract has already moved part of the way.
  double start = ct.aspirated ? 0.45 : 0.0;
  int count = ct.kind == PhonemeKind::stop ? 3 : 2;
  for (int i = 0; i < count; ++i) {
    double t = lerp(start, 1.0, (i + 0.5) / (count + 0.5));
    SynthFrame fr = voicedFrame(consonantLerp(edge, to, t), T(v).voicing);
    if (i == 0) {
      if (ct.kind == PhonemeKind::stop) fr = withGain(fr, 0.55, 1.0);
      if (ct.kind == PhonemeKind::fricative) {
        setFrication(fr, c, to);
        fr.frication = ct.frication * 0.35;
        if (!ct.voiced) fr = withGain(fr, 0.5, 1.0);
      }
      if (ct.kind == PhonemeKind::nasal) {
        fr.nasal_pole = kNasalPole;
        fr.nasal_zero = ct.nasal_zero;
      }
      if (ct.kind == PhonemeKind::aspirate) fr.aspiration = 0.3;
    }
    out.push_back(fr);
  }
  return out;
}

// What the first of two consonants does before the second begins.
Frames consonantExit(int a, int b) {
  const PhonemeTarget& t = T(a);
  switch (t.kind) {
    case PhonemeKind::stop:
      return stopRelease(a, b);
    case PhonemeKind::fricative: {
      if (isVowelLike(b) && !t.voiced) {
        SynthFrame fr = fixedFrame(60, consonantEdge(a, startOf(b)));
        setFrication(fr, a, startOf(b));
        fr.frication = t.frication;
        return {withGain(fr, 1.0, 0.45)};
      }
      return {};
    }
    case PhonemeKind::aspirate: {
      if (!isVowelLike(b)) return {};
      Frames out;
      for (int i = 0; i < 2; ++i) {
        SynthFrame fr = fixedFrame(kNoisePeriod, startOf(b));
        fr.formant[0].bw = 250;
        fr.aspiration = 0.5;
        out.push_back(fr);
      }
      return out;
    }
    default:
      return {};
  }
}

// Used when a join would otherwise be empty: a short fade of the first sound.
Frames fallbackJoin(int a) {
  const PhonemeTarget& t = T(a);
  if (t.kind == PhonemeKind::fricative) {
    SynthFrame fr = fixedFrame(48, t.start);
    setFrication(fr, a, t.start);
    fr.frication = t.frication;
    return {withGain(fr, 0.8, 0.3)};
  }
  if (t.kind == PhonemeKind::nasal) return {withGain(murmurFrame(a), 1.0, 0.6)};
  return {silence(36)};
}

// The full release of a sound into silence.
Frames releaseFrames(int a) {
  const PhonemeTarget& t = T(a);
  Frames out;
  switch (t.kind) {
    case PhonemeKind::vowel:
    case PhonemeKind::liquid:
    case PhonemeKind::glide: {
      Formants f = endOf(a);
      for (int i = 0; i < 3; ++i) {
        f.f1 = lerp(endOf(a).f1, endOf(a).f1 * 0.85, (i + 1) / 3.0);
        out.push_back(withGain(voicedFrame(f, t.voicing), 1.0 - 0.3 * i, 0.7 - 0.3 * i));
      }
      return out;
    }
    case PhonemeKind::nasal:
      out.push_back(withGain(murmurFrame(a), 1.0, 0.6));
      out.push_back(withGain(murmurFrame(a), 0.6, 0.1));
      return out;
    case PhonemeKind::stop:
      out = stopRelease(a, 0);
      if (out.empty()) out.push_back(burstFrame(a, 0));  // a final flap is released like a d
      return out;
    case PhonemeKind::fricative: {
      SynthFrame fr = t.voiced ? voicedFrame(t.start, t.voicing) : fixedFrame(kNoisePeriod, t.start);
      setFrication(fr, a, t.start);
      fr.frication = t.frication;
      out.push_back(withGain(fr, 0.9, 0.0));
      return out;
    }
    case PhonemeKind::aspirate: {
      SynthFrame fr = fixedFrame(kNoisePeriod, t.start);
      fr.aspiration = 0.4;
      out.push_back(withGain(fr, 0.8, 0.0));
      return out;
    }
  }
  return out;
}

}  // namespace

Frames joinFrames(int a, int b) {
  if (a == 0 && b == 0) return {silence(48)};
  if (a == 0) return {silence(48)};
  if (b == 0) return releaseFrames(a);
  Frames out;
  if (isVowelLike(a) && isVowelLike(b)) {
    out = glide(a, b, true);
    Frames second = glide(a, b, false);
    out.insert(out.end(), second.begin(), second.end());
    return out;
  }
  if (isVowelLike(a)) {
    out = vowelToConsonant(a, b);
  } else {
    out = consonantExit(a, b);
    if (isVowelLike(b)) {
      Frames in = consonantToVowel(a, b);
      out.insert(out.end(), in.begin(), in.end());
    }
  }
  if (out.empty()) out = fallbackJoin(a);
  return out;
}

Frames bodyFrames(int code) {
  const PhonemeTarget& t = T(code);
  Frames out;
  int n = t.steady;
  switch (t.kind) {
    case PhonemeKind::vowel:
    case PhonemeKind::liquid:
    case PhonemeKind::glide:
      for (int i = 0; i < n; ++i) {
        double x = n > 1 ? double(i) / (n - 1) : 0.0;
        double ease = x * x * (3 - 2 * x);
        out.push_back(voicedFrame(lerp(t.start, t.end, ease), t.voicing));
      }
      break;
    case PhonemeKind::nasal:
      for (int i = 0; i < n; ++i) out.push_back(murmurFrame(code));
      break;
    case PhonemeKind::stop:
      for (int i = 0; i < n; ++i) {
        if (!t.voiced) {
          out.push_back(silence(kClosurePeriod));
          continue;
        }
        SynthFrame fr = voicedFrame(t.start, 0.0);
        fr.voice_bar = 0.35;
        out.push_back(fr);
      }
      break;
    case PhonemeKind::fricative:
      for (int i = 0; i < n; ++i) {
        SynthFrame fr = t.voiced ? voicedFrame(t.start, t.voicing) : fixedFrame(kNoisePeriod, t.start);
        setFrication(fr, code, t.start);
        fr.frication = t.frication;
        if (i == 0) fr = withGain(fr, 0.6, 1.0);
        if (i == n - 1) fr = withGain(fr, 1.0, 0.8);
        out.push_back(fr);
      }
      break;
    case PhonemeKind::aspirate:
      for (int i = 0; i < n; ++i) {
        SynthFrame fr = fixedFrame(kNoisePeriod, t.start);
        fr.aspiration = 0.4;
        out.push_back(i == 0 ? withGain(fr, 0.4, 1.0) : fr);
      }
      break;
  }
  return out;
}

Frames onsetFrames(int code) {
  const PhonemeTarget& t = T(code);
  if (t.kind == PhonemeKind::stop) {
    Frames out{silence(kClosurePeriod)};
    if (t.voiced && code != kFlap) {
      SynthFrame bar = voicedFrame(t.start, 0.0);
      bar.voice_bar = 0.3;
      out.push_back(withGain(bar, 0.3, 1.0));
    }
    return out;
  }
  Frames out = bodyFrames(code);
  if (t.voiced && t.kind != PhonemeKind::fricative) {
    // A soft voice onset: the first period rises from silence.
    SynthFrame first = out.front();
    out.insert(out.begin(), withGain(first, 0.2, 0.8));
  }
  return out;
}

Frames pauseFrames() {
  Frames out;
  for (int i = 0; i < 6; ++i) out.push_back(silence(kClosurePeriod));
  return out;
}

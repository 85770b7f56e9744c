// speakNumber: one digit string to words in one of the number modes.
#include <string_view>

#include "synth/src/driver.h"
#include "synth/src/front_hooks.h"
#include "synth/src/numbers.h"
#include "synth/src/numbers_words.h"

namespace {

namespace w = number_words;

// A view of the digits being spoken; `whole` is the full string, which the
// units rule looks at to tell zero from a round number.
struct Digits {
  const std::uint8_t* p;
  int n;
  int at(int i) const { return p[i] - '0'; }  // 0-based
  bool allZeroFrom(int first) const {
    for (int i = first; i < n; ++i)
      if (p[i] != '0') return false;
    return true;
  }
};

class Speaker {
 public:
  Speaker(FrontEndMachine& m, NumberMode mode) : m_(m), mode_(mode) {}

  SynthError say(std::string_view text) { return appendPhonemes(m_, text); }

  SynthError digitRule(int d) {
    if (mode_ == NumberMode::ordinal && d <= 5) return say(w::kOrdinal[d]);
    SynthError e = say(w::kCardinal[d]);
    if (e == SynthError::ok && mode_ == NumberMode::ordinal) e = say(w::kTh);
    return e;
  }

  SynthError unitsRule(int u, const Digits& whole) {
    if (u != 0 || whole.n == 1) return digitRule(u);
    if (whole.allZeroFrom(0)) return digitRule(0);
    if (mode_ != NumberMode::ordinal) return SynthError::ok;
    const CountedBuffer& out = *m_.out_buffer;
    int c = out.count();
    if (c >= 2 && out.bytes[c - 1] == 'I' && out.bytes[c] == 'Y') {
      SynthError e = say(w::kSchwa);
      if (e != SynthError::ok) return e;
    }
    return say(w::kTh);
  }

  SynthError tensRule(int t, int u, const Digits& whole) {
    int v = 10 * t + u;
    if (v >= 20) {
      SynthError e = say(w::kTens[t - 2]);
      return e != SynthError::ok ? e : unitsRule(u, whole);
    }
    if (v < 10) return unitsRule(u, whole);
    SynthError e = v <= 15 ? say(w::kCardinal[v]) : say(w::kCardinal[v - 10]);
    if (e == SynthError::ok && v >= 16) e = say(w::kTeen);
    if (e != SynthError::ok || mode_ != NumberMode::ordinal) return e;
    CountedBuffer& out = *m_.out_buffer;
    if (out.count() > 0 && out.last() == 'v') out.bytes[out.count()] = 'f';  // twelfth
    return say(w::kTh);
  }

  SynthError hundredsRule(int h) {
    if (h == 0) return SynthError::ok;
    SynthError e = say(w::kCardinal[h]);
    return e != SynthError::ok ? e : say(w::kHundred);
  }

  // One to three digits.
  SynthError shortNumber(const Digits& d) {
    switch (d.n) {
      case 1: return digitRule(d.at(0));
      case 2: return tensRule(d.at(0), d.at(1), d);
      default: {
        SynthError e = hundredsRule(d.at(0));
        return e != SynthError::ok ? e : tensRule(d.at(1), d.at(2), d);
      }
    }
  }

  // Digit by digit has no length limit: see appendDigitWord.
  SynthError eachDigit(const Digits& d) {
    for (int i = 0; i < d.n; ++i) {
      SynthError e = appendDigitWord(m_, w::kCardinal[d.at(i)]);
      if (e != SynthError::ok) return e;
    }
    return SynthError::ok;
  }

  // Four digits read as a year: 1984 as nineteen eighty-four, 1900 as
  // nineteen hundred.
  SynthError year(const Digits& d) {
    SynthError e = Speaker(m_, NumberMode::cardinal).shortNumber({d.p, 2});
    if (e != SynthError::ok) return e;
    if (d.p[2] == '0' && d.p[3] == '0' && d.p[0] != '0') return say(w::kYearHundred);
    return Speaker(m_, NumberMode::cardinal).shortNumber({d.p + 2, 2});
  }

  SynthError scaleWord(int after) {
    if (after == 3) return say(w::kThousand);
    SynthError e = say(w::kScaleStems[after / 3 - 2]);
    return e != SynthError::ok ? e : say(w::kIllion);
  }

  // Groups of three from the right, each with its scale word; the last three
  // digits take the caller's mode, so an ordinal ends on its last group.
  SynthError grouped(const Digits& d) {
    int start = 0;
    int size = (d.n + 2) % 3 + 1;
    while (d.n - start > 3) {
      Digits group{d.p + start, size};
      int after = d.n - start - size;
      if (!group.allZeroFrom(0)) {
        SynthError e = Speaker(m_, NumberMode::cardinal).shortNumber(group);
        if (e == SynthError::ok) e = scaleWord(after);
        if (e != SynthError::ok) return e;
      }
      // A number this long has already pushed the pass past its share of
      // phoneme text; the rest of it is dropped.
      if (m_.overflowCount() > 150) return SynthError::ok;
      start += size;
      size = 3;
    }
    SynthError e = hundredsRule(d.at(d.n - 3));
    return e != SynthError::ok ? e : tensRule(d.at(d.n - 2), d.at(d.n - 1), d);
  }

 private:
  FrontEndMachine& m_;
  NumberMode mode_;
};

bool readsAsYear(const FrontEndMachine& m, const Digits& d) {
  return d.n == 4 && !m.moneyFlag() && !m.commaGrouped() && m.currentChar() != '.' &&
         !(d.p[1] == '0' && d.p[2] == '0');
}

}  // namespace

SynthError appendDigitWord(FrontEndMachine& m, std::string_view word) {
  // The overflow buffer holds 255 characters; a new pass also starts with
  // the runs it replays, so the pass is spoken while they still fit.
  constexpr int kOverflowRoom = 255 - 48;
  if (m.overflowCount() > 0 && m.overflowCount() + static_cast<int>(word.size()) > kOverflowRoom) {
    if (SynthError e = flushPass(m); e != SynthError::ok) return e;
  }
  return appendPhonemes(m, word);
}

std::uint16_t digitStringValue(const CountedBuffer& digits) {
  if (digits.count() == 0) return 0;
  std::uint16_t v = 0;
  for (int i = 1; i <= digits.count(); ++i) {
    std::uint8_t c = digits.bytes[i];
    if (c < '0' || c > '9') return 0;
    v = static_cast<std::uint16_t>(v * 10 + (c - '0'));
  }
  return v;
}

SynthError speakNumber(FrontEndMachine& m, const CountedBuffer& digits, NumberMode mode) {
  Digits d{digits.bytes + 1, digits.count()};
  if (d.n == 0) return SynthError::ok;
  // The scanner only hands over digit runs; anything else has no words.
  for (int i = 0; i < d.n; ++i)
    if (d.p[i] < '0' || d.p[i] > '9') return SynthError::range_error;
  if (mode == NumberMode::grouped)
    mode = d.n >= 2 && !d.allZeroFrom(1) ? NumberMode::digits : NumberMode::cardinal;
  Speaker s(m, mode);
  if (mode == NumberMode::digits || d.n >= 37) return s.eachDigit(d);
  if (d.n <= 3) return s.shortNumber(d);
  if (readsAsYear(m, d)) return s.year(d);
  return s.grouped(d);
}

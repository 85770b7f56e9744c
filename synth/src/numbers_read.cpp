// readNumberToken: a number with everything that belongs to it (a date or a
// time, comma groups, an ordinal suffix, ranges and telephone groups, a
// fraction, dollars and cents, decimals, "'s").
#include "synth/src/front_hooks.h"
#include "synth/src/numbers.h"
#include "synth/src/numbers_words.h"
#include "synth/src/scanner.h"

namespace {

namespace w = number_words;

constexpr CharClass kLetterClass = makeCharClass("AZ");

#define TRY(expr)                                     \
  do {                                                \
    SynthError try_status_ = (expr);                  \
    if (try_status_ != SynthError::ok) return try_status_; \
  } while (0)

bool isDigit(int c) { return c >= '0' && c <= '9'; }

SynthError say(FrontEndMachine& m, std::string_view text) { return appendPhonemes(m, text); }

// Reads the digit run at current_char into `dest`; its value as signed.
std::int16_t readDigits(FrontEndMachine& m, CountedBuffer& dest, SynthError& e) {
  e = readToken(m, dest, kDigitClass);
  return static_cast<std::int16_t>(digitStringValue(dest));
}

// Speaks a value of a date or time. Values below 100 are read as a two-digit
// string ("05" is five); larger ones (seconds past 99) as their plain digits.
SynthError speakPart(FrontEndMachine& m, int value) {
  CountedBuffer& b = m.token_buffer;
  b.clear();
  if (value < 100) {
    b.push(static_cast<std::uint8_t>('0' + value / 10));
    b.push(static_cast<std::uint8_t>('0' + value % 10));
  } else {
    char text[8];
    int n = 0;
    for (int v = value; v > 0; v /= 10) text[n++] = static_cast<char>('0' + v % 10);
    while (n > 0) b.push(static_cast<std::uint8_t>(text[--n]));
  }
  return speakNumber(m, b, NumberMode::cardinal);
}

// After a separator: moves onto the digit run that must follow it.
bool stepOntoDigits(FrontEndMachine& m) {
  if (!isDigit(m.peek())) return false;
  nextInputChar(m);
  return true;
}

// m-d-y or m/d/y, month first. Returns true (with status in e) when the
// token was a date and has been spoken.
bool tryDate(FrontEndMachine& m, int month, SynthError& e) {
  std::uint8_t sep = m.currentChar();
  if (!stepOntoDigits(m)) return false;
  int day = readDigits(m, m.token_buffer, e);
  if (e != SynthError::ok) return true;
  if (m.currentChar() != sep || !stepOntoDigits(m)) return false;
  int year = readDigits(m, m.token_buffer, e);
  if (e != SynthError::ok) return true;
  if (year >= 1900) year -= 1900;
  if (month < 1 || month > 12 || day < 0 || day > 31 || year < 0 || year > 99) return false;
  e = say(m, w::kMonths[month - 1]);
  if (e == SynthError::ok) e = speakPart(m, day);
  if (e == SynthError::ok) e = speakPart(m, 19);
  if (e == SynthError::ok) e = speakPart(m, year);
  return true;
}

// h:m or h:m:s.
bool tryTime(FrontEndMachine& m, int hours, SynthError& e) {
  if (!stepOntoDigits(m)) return false;
  std::uint16_t minutes = static_cast<std::uint16_t>(readDigits(m, m.token_buffer, e));
  if (e != SynthError::ok) return true;
  if (hours > 24 || minutes > 59) return false;
  int seconds = 0;
  if (m.currentChar() == ':') {
    if (!stepOntoDigits(m)) return false;
    seconds = readDigits(m, m.token_buffer, e);
    if (e != SynthError::ok) return true;
    if (seconds < 0) return false;
  }
  e = speakPart(m, hours);
  if (e == SynthError::ok) e = speakPart(m, minutes);
  if (e == SynthError::ok && seconds != 0) {
    e = say(m, w::kAnd);
    if (e == SynthError::ok) e = speakPart(m, seconds);
    if (e == SynthError::ok) e = say(m, w::kSeconds);
  }
  return true;
}

// Tries the token as a date or time from its first digit run; true when it
// was one (status in e).
bool tryDateOrTime(FrontEndMachine& m, SynthError& e) {
  int first = readDigits(m, m.token_buffer, e);
  if (e != SynthError::ok) return true;
  if (first < 0) return false;
  std::uint8_t c = m.currentChar();
  if (c == '-' || c == '/') return tryDate(m, first, e);
  if (c == ':') return tryTime(m, first, e);
  return false;
}

SynthError readCommaGroups(FrontEndMachine& m) {
  CountedBuffer& number = m.number_buffer;
  while (m.currentChar() == ',' && isDigit(m.peek())) {
    m.setCommaGrouped(1);
    nextInputChar(m);
    TRY(readToken(m, m.token_buffer, kDigitClass));
    const CountedBuffer& group = m.token_buffer;
    if (number.count() + group.count() > 255) return SynthError::range_error;
    for (int i = 1; i <= group.count(); ++i) number.push(group.bytes[i]);
  }
  return SynthError::ok;
}

bool isOrdinalSuffix(std::uint8_t last_digit, std::string_view letters) {
  switch (last_digit) {
    case '1': return letters == "ST";
    case '2': return letters == "ND" || letters == "D";
    case '3': return letters == "RD" || letters == "D";
    default: return letters == "TH";
  }
}

// Letters right after the digits: an ordinal suffix (1ST, 2ND, 3RD, 4TH) or
// a word that is given back to the input.
SynthError readSuffixed(FrontEndMachine& m) {
  const CountedBuffer& number = m.number_buffer;
  m.setScratchChar(number.last());
  TRY(readToken(m, m.word_window, kLetterClass));
  if (isOrdinalSuffix(m.scratchChar(), m.word_window.text())) {
    m.setNumberMode(NumberMode::ordinal);
    return speakNumber(m, number, NumberMode::ordinal);
  }
  // Give the letters back: the first of them becomes current_char again.
  m.setInputPos(static_cast<std::uint16_t>(m.inputPos() - m.word_window.count() - 1));
  nextInputChar(m);
  return speakNumber(m, number, m.numberMode());
}

// 555-1234 and 10-20: each further group after a minus sign.
SynthError readDashGroups(FrontEndMachine& m) {
  while (m.currentChar() == '-' && isDigit(m.peek())) {
    nextInputChar(m);
    TRY(say(m, w::kBlank));
    TRY(readToken(m, m.number_buffer, kDigitClass));
    NumberMode mode = NumberMode::grouped;
    if (m.number_buffer.count() < 3 && m.numberMode() != NumberMode::grouped) mode = NumberMode::cardinal;
    m.setNumberMode(mode);
    TRY(speakNumber(m, m.number_buffer, mode));
  }
  return SynthError::ok;
}

bool isExactly(const CountedBuffer& b, std::string_view text) { return b.text() == text; }

SynthError readFraction(FrontEndMachine& m) {
  if (m.currentChar() != '/' || !isDigit(m.peek())) return SynthError::ok;
  nextInputChar(m);
  CountedBuffer& denominator = m.token_buffer;
  TRY(readToken(m, denominator, kDigitClass));
  const CountedBuffer& numerator = m.number_buffer;
  if (m.currentChar() == '/') {
    TRY(say(m, w::kBlank));
    return speakNumber(m, denominator, m.numberMode());
  }
  if (isExactly(denominator, "2")) {
    TRY(say(m, w::kHalfStart));
    return say(m, isExactly(numerator, "1") ? w::kHalfEnd : w::kHalvesEnd);
  }
  TRY(speakNumber(m, denominator, NumberMode::ordinal));
  if (isExactly(numerator, "1")) return SynthError::ok;
  return say(m, m.out_buffer->last() == 'd' ? w::kZ : w::kS);
}

SynthError readMoneyAndDecimals(FrontEndMachine& m) {
  bool money = m.moneyFlag() != 0;
  if (money) {
    TRY(say(m, w::kDollar));
    if (!isExactly(m.number_buffer, "1")) TRY(say(m, w::kZ));
  }
  if (m.currentChar() != '.' || !isDigit(m.peek())) return SynthError::ok;
  nextInputChar(m);
  CountedBuffer& fraction = m.token_buffer;
  TRY(readToken(m, fraction, kDigitClass));
  if (!money) {
    TRY(say(m, w::kPoint));
    return speakNumber(m, fraction, NumberMode::digits);
  }
  std::uint16_t cents = digitStringValue(fraction);
  if (cents == 0) return SynthError::ok;
  TRY(say(m, w::kAndShort));
  TRY(speakNumber(m, fraction, NumberMode::cardinal));
  TRY(say(m, w::kCent));
  return cents == 1 ? SynthError::ok : say(m, w::kS);
}

// "'s" after a number makes it plural: 1990's, 6's.
SynthError readPlural(FrontEndMachine& m) {
  int after = m.peek();
  if (m.currentChar() != '\'' || (after != 'S' && after != 's')) return SynthError::ok;
  nextInputChar(m);
  nextInputChar(m);
  std::uint8_t last = m.out_buffer->last();
  if (m.out_buffer->count() > 0 && (last == 'H' || last == 's')) TRY(say(m, w::kSchwa));
  return say(m, w::kZ);
}

// The token reader cuts a digit run after 120 digits; a number token that
// starts right after a digit is the rest of such a run, and is read on digit
// by digit like the run it belongs to.
bool continuesDigitRun(const FrontEndMachine& m) { return isDigit(m.chunkByte(m.inputPos() - 2)); }

SynthError readPlainNumber(FrontEndMachine& m) {
  TRY(readToken(m, m.number_buffer, kDigitClass));
  m.setCommaGrouped(0);
  TRY(readCommaGroups(m));
  std::uint8_t c = m.currentChar();
  if (c < 96) {
    if (c == 'D' || c == 'N' || c == 'R' || c == 'S' || c == 'T') return readSuffixed(m);
    if (c == '-' && m.number_buffer.count() >= 3 && isDigit(m.peek())) m.setNumberMode(NumberMode::grouped);
    if (c == '/' && m.prevScanState() == ScanState::number) TRY(say(m, w::kAndShort));  // 2 3/4
  }
  TRY(speakNumber(m, m.number_buffer, m.numberMode()));
  TRY(readDashGroups(m));
  TRY(readFraction(m));
  return readMoneyAndDecimals(m);
}

}  // namespace

SynthError readNumberToken(FrontEndMachine& m) {
  m.setWordAllCaps(1);
  m.setScanState(ScanState::number);
  m.setNumberMode(NumberMode::cardinal);
  std::uint16_t start_pos = m.inputPos();
  std::uint8_t start_char = m.currentChar();

  SynthError e = SynthError::ok;
  if (continuesDigitRun(m)) {
    m.setNumberMode(NumberMode::digits);
  } else if (tryDateOrTime(m, e)) {
    return e;
  }

  m.setInputPos(start_pos);
  m.setCurrentChar(start_char);
  e = readPlainNumber(m);
  if (e != SynthError::ok) return e;
  m.setMoneyFlag(0);
  return readPlural(m);
}

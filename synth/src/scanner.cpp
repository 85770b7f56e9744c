// The text scanner: one token per translateText call. Blank runs, the end of
// the chunk and every symbol are handled here; words, numbers and "<" markup
// are handed on.
#include "synth/src/scanner.h"

#include "synth/src/commands.h"
#include "synth/src/front_hooks.h"

namespace {

bool isDigit(int b) { return b >= '0' && b <= '9'; }
bool isLetter(int b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }
bool isVowelOrY(std::uint8_t c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

inline constexpr int kTokenLimit = 120;

SynthError appendText(FrontEndMachine& m, std::string_view text) { return appendPhonemes(m, text); }

// Digits right after a symbol ("." or "("): read into number_buffer.
SynthError readDigitRun(FrontEndMachine& m) {
  nextInputChar(m);
  return readToken(m, m.number_buffer, kDigitClass);
}

// Sets input_pos back by one so that the common tail reads the byte after a
// digit run once more.
void rereadCurrent(FrontEndMachine& m) { m.setInputPos(static_cast<std::uint16_t>(m.inputPos() - 1)); }

bool digitsAre(const CountedBuffer& b, std::string_view text) { return b.text() == text; }

// "." followed by digits: a decimal fraction, or cents after "$".
SynthError speakDecimal(FrontEndMachine& m) {
  if (SynthError e = readDigitRun(m); e != SynthError::ok) return e;
  rereadCurrent(m);
  if (!m.moneyFlag()) {
    if (SynthError e = appendText(m, "pOYnt"); e != SynthError::ok) return e;
    return speakNumber(m, m.number_buffer, NumberMode::digits);
  }
  if (SynthError e = speakNumber(m, m.number_buffer, NumberMode::cardinal); e != SynthError::ok) return e;
  if (SynthError e = appendText(m, "sEHnt"); e != SynthError::ok) return e;
  if (!digitsAre(m.number_buffer, "01")) {
    if (SynthError e = appendText(m, "s"); e != SynthError::ok) return e;
  }
  m.setMoneyFlag(0);
  return SynthError::ok;
}

// A full stop ends a sentence unless it sits inside a word or number, or a
// single blank and a word follow it (an abbreviation such as "MR. SMITH" with
// one blank; the sentence spacing leaves two blanks after a real sentence end).
SynthError periodRule(FrontEndMachine& m) {
  int p = m.inputPos() - 1;
  if (p >= m.chunk.length) return appendText(m, ". ");
  int next = m.chunkByte(p + 1);
  if (isDigit(next)) return speakDecimal(m);
  if (isLetter(next) || next == ',') return SynthError::ok;
  int q = p + 1;
  while (m.chunkByte(q) == '"' || m.chunkByte(q) == '\'') ++q;
  if (m.chunkByte(q) == ' ' && m.chunkByte(q + 1) > 32) return SynthError::ok;
  return appendText(m, ". ");
}

SynthError minusRule(FrontEndMachine& m) {
  if (m.prevScanState() == ScanState::number) {
    return appendText(m, m.numberMode() == NumberMode::ordinal ? "THrUW" : "mAYnAXs");
  }
  int next = m.peek();
  if (!isDigit(next) && next != '.') return SynthError::ok;
  int before = m.chunkByte(m.inputPos() - 2);  // -1 when "-" is the first byte
  if (isLetter(before)) return SynthError::ok;  // a hyphen inside "X-5"
  return appendText(m, "mAYnAXs");
}

SynthError parenthesisRule(FrontEndMachine& m) {
  if (!isDigit(m.peek())) return appendText(m, " OWpIXn pEHrIXn ");
  if (SynthError e = readDigitRun(m); e != SynthError::ok) return e;
  if (m.number_buffer.count() == 3 && m.currentChar() == ')') {
    return speakNumber(m, m.number_buffer, NumberMode::grouped);  // an area code
  }
  if (SynthError e = appendText(m, " OWpIXnpEHrIXn "); e != SynthError::ok) return e;
  if (SynthError e = speakNumber(m, m.number_buffer, NumberMode::cardinal); e != SynthError::ok) return e;
  rereadCurrent(m);
  return SynthError::ok;
}

SynthError quoteRule(FrontEndMachine& m) {
  std::uint8_t open = m.quoteOpen();
  m.setQuoteOpen(open ? 0 : 1);
  // The slashes raise the contour inside the quotation by two steps; the
  // backslashes take it down again (and cancel the slashes of an empty one).
  if (!open) {
    if (SynthError e = appendText(m, "kwOWt "); e != SynthError::ok) return e;
    if (SynthError e = appendChar(m, '/'); e != SynthError::ok) return e;
    return appendChar(m, '/');
  }
  if (SynthError e = appendChar(m, '\\'); e != SynthError::ok) return e;
  if (SynthError e = appendChar(m, '\\'); e != SynthError::ok) return e;
  return appendText(m, " AHnkwOWt");
}

SynthError greaterRule(FrontEndMachine& m) {
  int next = m.peek();
  if (next == ' ') return appendText(m, "IXzgrEYDXERDHAEn ");
  if (next == '=') {
    nextInputChar(m);
    return appendText(m, "IXzgrEYDXERDHAEnAOrIYkwAXltUW ");
  }
  if (next == '>') {
    nextInputChar(m);
    return popVoice(m);
  }
  return SynthError::ok;
}

SynthError colonRule(FrontEndMachine& m) {
  if (m.peek() != '=') return SynthError::ok;
  nextInputChar(m);
  return appendText(m, "IXzAXsAYnd ");
}

// One symbol's phoneme text; the caller then reads the next character.
SynthError translateSymbol(FrontEndMachine& m) {
  std::uint8_t c = m.currentChar();
  switch (c) {
    case '"': return quoteRule(m);
    case '#': return appendText(m, "nAHmbER");
    case '$': m.setMoneyFlag(1); return SynthError::ok;
    case '%': return appendText(m, "pERsEHnt");
    case '&': return appendText(m, "AXn");
    case '(': return parenthesisRule(m);
    case ')': return appendText(m, " klOWzpEHrIXn ");
    case '*': return appendText(m, "tAYmz.");
    case '+': return appendText(m, "plAHs");
    case ',': return appendText(m, "  ");
    case '-': return minusRule(m);
    case '.': return periodRule(m);
    case ':': return colonRule(m);
    case '<': return handleInlineCommand(m);
    case '=': return appendText(m, "IYkwAXlz");
    case '>': return greaterRule(m);
    case '@': return appendText(m, "AEt");
    case '^': return appendText(m, "rEYzdtUWDHAXpAWERAXv");
    default: return appendChar(m, c);
  }
}

}  // namespace

std::uint8_t normaliseChar(std::uint8_t c) {
  if (c < 33) return ' ';
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
  return c;
}

void nextInputChar(FrontEndMachine& m) {
  int b = m.chunkByte(m.inputPos());
  if (b < 0) {
    m.setCurrentChar(0);
  } else {
    if (b >= 'a' && b <= 'z') m.setWordAllCaps(0);
    m.setCurrentChar(normaliseChar(static_cast<std::uint8_t>(b)));
  }
  m.setInputPos(static_cast<std::uint16_t>(m.inputPos() + 1));
}

void unreadChar(FrontEndMachine& m) {
  m.setInputPos(static_cast<std::uint16_t>(m.inputPos() - 1));
  int b = m.chunkByte(m.inputPos() - 1);
  m.setCurrentChar(b < 0 ? 0 : normaliseChar(static_cast<std::uint8_t>(b)));
}

SynthError readToken(FrontEndMachine& m, CountedBuffer& dest, const CharClass& cls) {
  dest.clear();
  for (;;) {
    std::uint8_t c = m.currentChar();
    if (!dest.push(c)) return SynthError::range_error;
    if (isVowelOrY(c)) m.setWordHasVowel(1);
    nextInputChar(m);
    if (!cls.contains(m.currentChar()) || dest.count() >= kTokenLimit) return SynthError::ok;
  }
}

namespace {

// The first blank of a run is the gap between words; each further blank is a
// pause of its own.
SynthError readBlankRun(FrontEndMachine& m) {
  m.setWordAllCaps(1);
  nextInputChar(m);
  while (m.currentChar() == ' ') {
    if (SynthError e = appendChar(m, ' '); e != SynthError::ok) return e;
    nextInputChar(m);
  }
  return SynthError::ok;
}

// Bytes from 127 up (DEL, and the UTF-8 of curly quotes, dashes, accented
// letters, emoji) have no reading here. In the phoneme text any of them would
// make the back end drop the whole piece, the words around it with it, so a
// run of them is only a word break, as a single blank is.
bool isUnreadable(std::uint8_t c) { return c >= 127; }

void skipUnreadableRun(FrontEndMachine& m) {
  m.setWordAllCaps(1);
  while (isUnreadable(m.currentChar())) nextInputChar(m);
}

// Everything that only separates tokens, up to the next token.
SynthError readWordBreaks(FrontEndMachine& m) {
  for (;;) {
    if (m.currentChar() == ' ') {
      if (SynthError e = readBlankRun(m); e != SynthError::ok) return e;
    } else if (isUnreadable(m.currentChar())) {
      skipUnreadableRun(m);
    } else {
      return SynthError::ok;
    }
  }
}

}  // namespace

SynthError translateText(FrontEndMachine& m) {
  m.setPrevScanState(m.scanState());
  if (SynthError e = readWordBreaks(m); e != SynthError::ok) return e;
  std::uint8_t c = m.currentChar();
  if (c >= 'A' && c <= 'Z') return readWord(m);
  if (isDigit(c)) return readNumberToken(m);
  if (c == 0) {
    m.setScanState(ScanState::end_of_chunk);
    return SynthError::ok;
  }
  m.setWordAllCaps(1);
  m.setScanState(ScanState::symbol);
  if (SynthError e = translateSymbol(m); e != SynthError::ok) return e;
  nextInputChar(m);
  return SynthError::ok;
}

SynthError popVoice(FrontEndMachine& m) {
  int depth = m.voiceDepth();
  if (depth <= 0) return SynthError::ok;
  depth -= 1;
  m.setVoiceDepth(static_cast<std::int16_t>(depth));
  if (m.saved_count > 0) m.saved_count -= 1;
  VoiceRecord r = m.voiceRecord(depth);

  m.piece_pitch = r.pitch;
  if (SynthError e = appendChar(m, static_cast<std::uint8_t>('0' + r.pitch)); e != SynthError::ok) return e;
  if (SynthError e = appendChar(m, '@'); e != SynthError::ok) return e;
  if (r.volume != m.piece_volume) {
    m.piece_volume = r.volume;
    char text[2] = {'V', static_cast<char>('0' + r.volume)};
    if (SynthError e = appendText(m, std::string_view(text, 2)); e != SynthError::ok) return e;
  }
  if (r.speed != m.piece_speed) {
    m.piece_speed = r.speed;
    char text[2] = {'S', static_cast<char>('0' + r.speed)};
    if (SynthError e = appendText(m, std::string_view(text, 2)); e != SynthError::ok) return e;
  }
  if (r.fm_flag != m.fmState()) {
    m.setFmState(r.fm_flag);
    if (SynthError e = appendChar(m, r.fm_flag ? 'F' : 'M'); e != SynthError::ok) return e;
  }
  if (r.tone != m.toneState()) {
    m.setToneState(r.tone);
    if (SynthError e = appendChar(m, r.tone ? 'T' : 'B'); e != SynthError::ok) return e;
  }
  return SynthError::ok;
}

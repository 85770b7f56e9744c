// Inline voice commands. "<<" pushes the voice and reads a run of commands
// that change the new top record and announce the change in the phoneme text;
// the run's text is saved so that plain mode can open it again at the start
// of the next pass. "<<~" passes raw phoneme text between "#" and "@", which
// keep the intonation contour off it.
#include "synth/src/commands.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "synth/src/scanner.h"

namespace {

bool isDigit(int b) { return b >= '0' && b <= '9'; }

// Bytes that may open a run: digits and B D F M P S T V in either case.
bool opensRun(int b) {
  if (b < 0) return false;
  if (isDigit(b)) return true;
  switch (b | 0x20) {
    case 'b': case 'd': case 'f': case 'm': case 'p': case 's': case 't': case 'v': return true;
    default: return false;
  }
}

// Bytes that continue a run: as above without D (a pause only opens one).
bool continuesRun(int b) { return opensRun(b) && (b | 0x20) != 'd'; }

// Takes the command's argument; it is used up whatever it is. Returns the
// digit's value or -1.
int readArgumentDigit(FrontEndMachine& m) {
  nextInputChar(m);
  std::uint8_t c = m.currentChar();
  return isDigit(c) ? c - '0' : -1;
}

char digitChar(int d) { return static_cast<char>('0' + d); }

SynthError setPitch(FrontEndMachine& m, VoiceRecord& r, int d) {
  m.piece_pitch = static_cast<std::uint16_t>(d);
  r.pitch = static_cast<std::uint16_t>(d);
  // The "#" holds the intonation contour off until the run is closed; a
  // replayed run is already inside its own "#".
  char text[2] = {digitChar(d), '#'};
  return appendPhonemes(m, std::string_view(text, m.replaying ? 1 : 2));
}

SynthError applyCommand(FrontEndMachine& m, VoiceRecord& r) {
  std::uint8_t c = m.currentChar();
  if (isDigit(c)) return setPitch(m, r, c - '0');
  switch (c) {
    case 'B':
    case 'T': {
      std::uint8_t tone = c == 'T';
      if (m.toneState() == tone) return SynthError::ok;
      m.setToneState(tone);
      r.tone = tone;
      return appendChar(m, c);
    }
    case 'F':
    case 'M': {
      std::uint8_t fm = c == 'F';
      if (m.fmState() == fm) return SynthError::ok;
      m.setFmState(fm);
      r.fm_flag = fm;
      return appendChar(m, c);
    }
    case 'P': {
      int d = readArgumentDigit(m);
      return d < 0 ? SynthError::ok : setPitch(m, r, d);
    }
    case 'S':
    case 'V':
    case 'D': {
      int d = readArgumentDigit(m);
      if (d < 0) return SynthError::ok;
      if (c == 'S') m.piece_speed = r.speed = static_cast<std::uint16_t>(d);
      if (c == 'V') m.piece_volume = r.volume = static_cast<std::uint16_t>(d);
      char text[2] = {static_cast<char>(c), digitChar(d)};
      return appendPhonemes(m, std::string_view(text, 2));
    }
    default:
      return SynthError::ok;
  }
}

// Reads the commands of a run; every command changes the record on top.
SynthError readCommandRun(FrontEndMachine& m) {
  if (!opensRun(m.peek())) return SynthError::ok;
  do {
    nextInputChar(m);
    VoiceRecord r = m.currentVoice();
    SynthError e = applyCommand(m, r);
    m.setVoiceRecord(m.voiceDepth(), r);
    if (e != SynthError::ok) return e;
  } while (continuesRun(m.peek()));
  return SynthError::ok;
}

// Keeps the run's text (from its first "<" through the last byte used, at
// most 48 bytes) so that plain mode can replay it.
void saveRun(FrontEndMachine& m, int first_pos) {
  int last_pos = std::min<int>(m.inputPos() - 1, m.chunk.length);
  int length = std::clamp(last_pos - first_pos + 1, 0, kSavedSlotLength);
  std::uint8_t* slot = m.saved_commands[m.saved_count];
  slot[0] = static_cast<std::uint8_t>(length);
  if (length > 0) std::memcpy(slot + 1, m.chunk.bytes + first_pos - 1, static_cast<std::size_t>(length));
  m.saved_count += 1;
}

void pushVoice(FrontEndMachine& m) {
  int depth = m.voiceDepth();
  if (depth > 8) return;  // the stack is full: the run changes the top record
  m.setVoiceRecord(depth + 1, m.voiceRecord(depth));
  m.setVoiceDepth(static_cast<std::int16_t>(depth + 1));
}

// Takes one byte without the scanner's mapping: raw phoneme text keeps its
// case and must not count as lower-case input.
int takeRawByte(FrontEndMachine& m) {
  int b = m.peek();
  m.setInputPos(static_cast<std::uint16_t>(m.inputPos() + 1));
  m.setCurrentChar(b < 0 ? 0 : normaliseChar(static_cast<std::uint8_t>(b)));
  return b;
}

SynthError readRawPhonemes(FrontEndMachine& m) {
  takeRawByte(m);  // the "~"
  if (SynthError e = appendChar(m, '#'); e != SynthError::ok) return e;
  for (;;) {
    int b = m.peek();
    if (b < 0) break;
    takeRawByte(m);
    if (b == '>') break;
    if (SynthError e = appendChar(m, static_cast<std::uint8_t>(b)); e != SynthError::ok) return e;
  }
  if (SynthError e = appendChar(m, '@'); e != SynthError::ok) return e;
  takeRawByte(m);  // the byte after ">", normally the blank before the next word
  return SynthError::ok;
}

SynthError openRun(FrontEndMachine& m, int first_pos) {
  int depth_before = m.voiceDepth();
  pushVoice(m);
  SynthError e = readCommandRun(m);
  if (e != SynthError::ok) return e;
  if (depth_before <= 8 && m.saved_count <= 8) saveRun(m, first_pos);
  return SynthError::ok;
}

}  // namespace

SynthError handleInlineCommand(FrontEndMachine& m) {
  int first_pos = m.inputPos() - 1;  // where the "<" stands
  int next = m.peek();
  switch (next) {
    case ' ':
      return appendPhonemes(m, "IXzlEHsDHAEn ");
    case '=':
      nextInputChar(m);
      return appendPhonemes(m, "IXzlEHsDHAEnAOrIYkwAXltUW ");
    case '>':
      nextInputChar(m);
      return appendPhonemes(m, "IXznAAtIYkwAXltUW ");
    case '<':
      nextInputChar(m);
      if (m.peek() == '~') return readRawPhonemes(m);
      return openRun(m, first_pos);
    default:
      return SynthError::ok;  // nothing follows, or a byte that makes no markup
  }
}

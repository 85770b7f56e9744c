// The front-end driver and the intonation contour.
#include "synth/src/driver.h"

#include <algorithm>
#include <cstring>

#include "synth/src/commands.h"
#include "synth/src/scanner.h"

bool chunkHasLower(const ChunkText& chunk) {
  for (int i = 0; i < chunk.length; ++i) {
    if (chunk.bytes[i] >= 'a' && chunk.bytes[i] <= 'z') return true;
  }
  return false;
}

namespace {

// Each pass starts its announced pitch, speed and volume from the current
// voice, and the voice takes the tone and F/M flag of the settings.
void startPassVoice(FrontEndMachine& m) {
  VoiceRecord r = m.currentVoice();
  m.piece_volume = r.volume;
  m.piece_pitch = r.pitch;
  m.piece_speed = r.speed;
  r.tone = m.toneSetting();
  r.fm_flag = m.fmSetting();
  m.setVoiceRecord(m.voiceDepth(), r);
  m.setToneState(m.toneSetting());
}

// Opens the saved runs again so that a voice that was left open keeps
// sounding in the next pass. The replayed text comes first, then what the
// previous pass carried over.
SynthError replaySavedRuns(FrontEndMachine& m, int* replayed) {
  std::uint8_t carried[256];
  std::memcpy(carried, m.machine_memory + front_offset::overflow_buffer, sizeof carried);
  m.clearOverflow();
  m.phoneme_buffer.clear();

  std::uint8_t saved[kSavedSlots][1 + kSavedSlotLength];
  std::memcpy(saved, m.saved_commands, sizeof saved);
  int count = m.saved_count;
  m.saved_count = 0;
  ChunkText chunk = m.chunk;
  std::uint16_t input_pos = m.inputPos();
  std::uint8_t current = m.currentChar();
  std::uint8_t all_caps = m.wordAllCaps();
  m.replaying = 1;

  SynthError e = SynthError::ok;
  for (int i = 0; i < count && e == SynthError::ok; ++i) {
    m.chunk = {saved[i] + 1, saved[i][0]};
    m.setCurrentChar(saved[i][0] ? normaliseChar(saved[i][1]) : 0);
    m.setInputPos(2);
    e = handleInlineCommand(m);
  }

  m.replaying = 0;
  m.chunk = chunk;
  m.setInputPos(input_pos);
  m.setCurrentChar(current);
  m.setWordAllCaps(all_caps);
  if (e != SynthError::ok) return e;

  // Replayed runs are short, but whatever of them overflowed counts as well.
  int have = m.phoneme_buffer.count();
  int overflowed = m.overflowCount();
  int carried_count = carried[0];
  if (have + overflowed + carried_count > 255) return SynthError::range_error;
  std::memcpy(m.phoneme_buffer.bytes + 1 + have, m.overflowText().data(), static_cast<std::size_t>(overflowed));
  std::memcpy(m.phoneme_buffer.bytes + 1 + have + overflowed, carried + 1, static_cast<std::size_t>(carried_count));
  m.phoneme_buffer.bytes[0] = static_cast<std::uint8_t>(have + overflowed + carried_count);
  *replayed = have + overflowed;
  m.clearOverflow();
  return SynthError::ok;
}

void takeOverflow(FrontEndMachine& m) {
  int n = m.overflowCount();
  m.phoneme_buffer.bytes[0] = static_cast<std::uint8_t>(n);
  std::memcpy(m.phoneme_buffer.bytes + 1, m.overflowText().data(), static_cast<std::size_t>(n));
  m.clearOverflow();
}

// Starts a pass's phoneme text: the voice from the current record, then, in
// plain mode with runs left open, the replayed runs, and what the previous
// pass carried over.
SynthError startPassText(FrontEndMachine& m, int* replayed) {
  *replayed = 0;
  bool replay = m.plain_mode == 1 && m.saved_count != 0 && m.voiceDepth() > 0;
  if (replay) m.setVoiceDepth(0);
  startPassVoice(m);
  if (replay) return replaySavedRuns(m, replayed);
  takeOverflow(m);
  return SynthError::ok;
}

}  // namespace

SynthError translatePass(FrontEndMachine& m, std::uint16_t input_pos, bool has_lower, int* replayed) {
  m.out_buffer = &m.phoneme_buffer;
  m.setInputPos(input_pos);
  if (SynthError e = startPassText(m, replayed); e != SynthError::ok) return e;
  m.clearOverflow();
  m.setChunkHasLower(has_lower ? 1 : 0);
  m.setWordAllCaps(1);
  m.setMoneyFlag(0);
  m.setScanState(ScanState::end_of_chunk);
  m.setFmState(m.fmSetting());
  nextInputChar(m);
  do {
    if (SynthError e = translateText(m); e != SynthError::ok) return e;
  } while (m.scanState() != ScanState::end_of_chunk && m.overflowCount() == 0);
  return SynthError::ok;
}

SynthError speakChunk(FrontEndMachine& m, const std::uint8_t* bytes, std::uint16_t length,
                      PieceCallback callback) {
  m.piece_callback = callback;
  m.chunk = {bytes, length};
  std::uint16_t input_pos = 1;
  bool has_lower = chunkHasLower(m.chunk);  // the same for every pass
  for (;;) {
    int replayed = 0;
    if (SynthError e = translatePass(m, input_pos, has_lower, &replayed); e != SynthError::ok) return e;
    input_pos = static_cast<std::uint16_t>(m.inputPos() - 1);
    bool carried = m.overflowCount() != 0;
    int count = m.phoneme_buffer.count();
    if (count == 0 && !carried) return SynthError::ok;
    // A run left open replays into every pass; once the chunk is used up, a
    // pass of nothing but the replayed runs ends it (it would repeat forever).
    if (replayed > 0 && count == replayed && !carried && m.scanState() == ScanState::end_of_chunk) {
      return SynthError::ok;
    }
    // A token that overflowed an empty pass leaves nothing to speak yet; its
    // text starts the next pass.
    if (count == 0) continue;
    applyIntonation(m);
    if (SynthError e = sendPieces(m); e != SynthError::ok) return e;
  }
}

// ---------------------------------------------------------------------------
// Intonation

namespace {

constexpr int kMaxLevels = 100;

bool isVowelLetter(int c) { return c >= 0 && kVowelLetterClass.contains(static_cast<std::uint8_t>(c)); }

// The character at 1-based position pos of the buffer, or -1 past its text.
int charAt(const CountedBuffer& b, int pos) { return pos >= 1 && pos <= b.count() ? b.bytes[pos] : -1; }

bool periodEndsPhrase(const CountedBuffer& b, int pos) {
  int next = charAt(b, pos + 1);
  if (next < 0) return true;
  if (kWordJoinClass.contains(static_cast<std::uint8_t>(next))) return false;
  int q = pos + 1;
  while (charAt(b, q) >= 0 && kQuoteClass.contains(static_cast<std::uint8_t>(charAt(b, q)))) ++q;
  return !(charAt(b, q) == ' ' && charAt(b, q + 1) > 32);
}

struct Phrase {
  int syllables;
  int end;         // position of the ending character, or the buffer's end
  int ending;      // the ending character, or -1
};

Phrase scanPhrase(const CountedBuffer& b, int from) {
  Phrase p{0, b.count(), -1};
  for (int i = from; i <= b.count();) {
    int c = b.bytes[i];
    if (isVowelLetter(c)) {
      p.syllables += 1;
      i += 2;
      continue;
    }
    bool ends = c == '!' || c == ';' || c == '?' || (c == '.' && periodEndsPhrase(b, i));
    if (ends) {
      p.end = i;
      p.ending = c;
      return p;
    }
    ++i;
  }
  return p;
}

// Levels per syllable: a line falling from at most 7 to 3, shaped at the end
// by the phrase's punctuation.
void phraseLevels(const Phrase& p, int buffer_count, int (&level)[kMaxLevels + 1]) {
  int n = p.syllables;
  int m = std::min(n, kMaxLevels);
  for (int k = 1; k <= m; ++k) level[k] = 7 - ((m / 2 + 4 * k) / m);
  switch (p.ending) {
    case '!':
      if (buffer_count > 251) break;
      for (int k = 1; k <= m; ++k) {
        if (level[k] < 8) level[k] += 2;
      }
      level[m] = 9;
      if (n >= 3) level[m - 1] = 8;
      break;
    case '.':
      level[m] = 0;
      if (n >= 3) level[m - 1] = 1;
      if (n >= 4) level[m - 2] = 2;
      break;
    case ';':
      level[m] = 2;
      break;
    case '?':
      level[m] = 9;
      if (n >= 2) level[m - 1] = 7;
      break;
    default:
      break;
  }
}

void deleteAt(CountedBuffer& b, int pos) {
  int n = b.count();
  std::memmove(b.bytes + pos, b.bytes + pos + 1, static_cast<std::size_t>(n - pos));
  b.bytes[0] = static_cast<std::uint8_t>(n - 1);
}

void insertAt(CountedBuffer& b, int pos, std::uint8_t c) {
  int n = b.count();
  std::memmove(b.bytes + pos + 1, b.bytes + pos, static_cast<std::size_t>(n - pos + 1));
  b.bytes[pos] = c;
  b.bytes[0] = static_cast<std::uint8_t>(n + 1);
}

// Writes pitch digit q before the vowel at pos: a digit already standing there
// is replaced, unless it is the argument of an S or V command. Returns how
// many characters were inserted (0 or 1).
int writeContourDigit(CountedBuffer& b, int pos, int q) {
  if (b.count() > 253) return 0;
  std::uint8_t digit = static_cast<std::uint8_t>('0' + q);
  int before = b.at(pos - 1);
  bool digit_before = pos - 1 >= 1 && before >= '0' && before <= '9';
  if (digit_before && (pos == 2 || !kSpeedVolumeClass.contains(b.at(pos - 2)))) {
    b.bytes[pos - 1] = digit;
    return 0;
  }
  insertAt(b, pos, digit);
  return 1;
}

}  // namespace

namespace {

// Takes out a contour mark and applies it: "#" and "@" open and close
// explicit pitch, a slash lifts and a backslash lowers the rest of the phrase.
void applyMark(FrontEndMachine& m, int c, int* lift) {
  std::int16_t depth = m.explicitPitchDepth();
  if (c == '#') m.setExplicitPitchDepth(static_cast<std::int16_t>(depth + 1));
  if (c == '@' && depth > 0) m.setExplicitPitchDepth(static_cast<std::int16_t>(depth - 1));
  if (c == '/') *lift += 1;
  if (c == '\\') *lift -= 1;
}

bool isMark(int c) { return c == '#' || c == '@' || c == '/' || c == '\\'; }

// Writes the digits of one phrase (positions from..end) and returns where
// the phrase ends after the insertions and deletions.
int markPhrase(FrontEndMachine& m, int from, int end, bool open_ended, const int (&level)[kMaxLevels + 1],
               int* last_digit) {
  CountedBuffer& b = m.phoneme_buffer;
  int lift = 0;
  int k = 0;
  for (int i = from; i <= (open_ended ? b.count() : end);) {
    int c = b.bytes[i];
    if (isMark(c)) {
      applyMark(m, c, &lift);
      deleteAt(b, i);
      end -= 1;
      continue;
    }
    if (!isVowelLetter(c)) {
      ++i;
      continue;
    }
    // The first syllable keeps the pitch that stands before it.
    k += 1;
    if (m.explicitPitchDepth() == 0 && k >= 2) {
      int q = std::clamp((k <= kMaxLevels ? level[k] : 0) + lift, 0, 9);
      if (q != *last_digit) {
        int inserted = writeContourDigit(b, i, q);
        i += inserted;
        end += inserted;
        *last_digit = q;
      }
    }
    i += 2;  // the vowel and the second letter of its code
  }
  return open_ended ? b.count() : end;
}

}  // namespace

void applyIntonation(FrontEndMachine& m) {
  CountedBuffer& b = m.phoneme_buffer;
  int level[kMaxLevels + 1] = {};
  int last_digit = 5;
  int from = 1;
  while (from <= b.count()) {
    Phrase p = scanPhrase(b, from);
    if (p.syllables > 0) phraseLevels(p, b.count(), level);
    from = markPhrase(m, from, p.end, p.ending < 0, level, &last_digit) + 1;
  }
}

SynthError sendPieces(FrontEndMachine& m) {
  const CountedBuffer& text = m.phoneme_buffer;
  m.send_buffer.clear();
  m.send_pos = 1;
  auto send = [&m]() -> SynthError {
    VoiceRecord r = m.currentVoice();
    SynthError e = m.piece_callback.function(
        m.piece_callback.context, reinterpret_cast<const char*>(m.send_buffer.bytes + 1),
        m.send_buffer.count(), m.toneSetting(), static_cast<std::int16_t>(r.pitch),
        static_cast<std::int16_t>(r.speed), static_cast<std::int16_t>(r.volume));
    m.send_buffer.clear();
    m.send_pos = 1;
    return e;
  };
  for (int i = 1; i <= text.count(); ++i) {
    std::uint8_t c = text.bytes[i];
    if (c == 'F' || c == 'M') {
      if (m.send_buffer.count() > 0) {
        if (SynthError e = send(); e != SynthError::ok) return e;
      }
      continue;
    }
    m.send_buffer.push(c);
    m.send_pos = static_cast<std::uint16_t>(m.send_buffer.count() + 1);
  }
  if (m.send_buffer.count() > 0) return send();
  return SynthError::ok;
}

SynthError flushPass(FrontEndMachine& m) {
  if (m.piece_callback.function == nullptr) return SynthError::range_error;
  if (m.phoneme_buffer.count() > 0) {
    applyIntonation(m);
    if (SynthError e = sendPieces(m); e != SynthError::ok) return e;
  }
  int replayed = 0;
  return startPassText(m, &replayed);
}

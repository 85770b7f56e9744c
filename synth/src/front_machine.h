// The front end's state: the machine that turns a chunk of text into phoneme
// text. Its small variables live at fixed offsets of a 64 KiB working memory
// (so the whole state can be snapshotted and inspected as bytes); the phoneme
// and token buffers, the voice stack and the saved command runs sit beside it.
//
// Everything that indexes a buffer goes through a bounds-checked accessor: a
// look before the start of a buffer reads as a blank, and a character class
// asked about a byte past its bitmap answers "not a member".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "synth/src/backend.h"  // PieceCallback, SayContext
#include "synth/src/synth_error.h"

// ---------------------------------------------------------------------------
// Small enumerations stored as one byte in the working memory.

// The kind of the token the scanner read last.
enum class ScanState : std::uint8_t { word = 0, number = 1, symbol = 2, end_of_chunk = 3 };

// How a digit string is read aloud.
enum class NumberMode : std::uint8_t { digits = 0, cardinal = 1, ordinal = 2, grouped = 3 };

// ---------------------------------------------------------------------------
// A count-prefixed byte string: byte 0 is the count, bytes 1..255 the text.

struct CountedBuffer {
  std::uint8_t bytes[256];

  int count() const { return bytes[0]; }
  void clear() { bytes[0] = 0; }
  // The character at 1-based position pos. Positions before the first
  // character (0 and below) read as a blank; so do positions past 255.
  std::uint8_t at(int pos) const { return pos >= 1 && pos <= 255 ? bytes[pos] : ' '; }
  // The raw byte at index i (0 is the count byte); outside 0..255 a blank.
  std::uint8_t raw(int i) const { return i >= 0 && i <= 255 ? bytes[i] : ' '; }
  void setRaw(int i, std::uint8_t c) {
    if (i >= 0 && i <= 255) bytes[i] = c;
  }
  // The last character, or a blank when empty.
  std::uint8_t last() const { return count() > 0 ? bytes[count()] : ' '; }
  // Appends one character; false (nothing written) when the buffer is full.
  bool push(std::uint8_t c) {
    if (count() >= 255) return false;
    bytes[++bytes[0]] = c;
    return true;
  }
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes + 1), static_cast<std::size_t>(count())};
  }
};

// ---------------------------------------------------------------------------
// Character classes: bit 7 - (c mod 8) of byte c / 8. A class may cover fewer
// than 256 characters; a byte past its bitmap is not a member.

struct CharClass {
  std::uint8_t bits[32];
  std::uint8_t size;  // bytes of bitmap in use, 1..32

  constexpr bool contains(std::uint8_t c) const {
    unsigned byte = c / 8u;
    return byte < size && (bits[byte] >> (7 - c % 8u)) & 1u;
  }
};

// Builds a class from a list of member ranges "AZaz09" (pairs of first, last)
// over a bitmap of `size` bytes.
constexpr CharClass makeCharClass(std::string_view ranges, std::uint8_t size = 32) {
  CharClass k{};
  k.size = size;
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2) {
    for (unsigned c = static_cast<std::uint8_t>(ranges[i]); c <= static_cast<std::uint8_t>(ranges[i + 1]); ++c) {
      if (c / 8 < size) k.bits[c / 8] |= static_cast<std::uint8_t>(0x80u >> (c % 8));
    }
  }
  return k;
}

inline constexpr CharClass kDigitClass = makeCharClass("09");
inline constexpr CharClass kVowelLetterClass = makeCharClass("AAEEIIOOUU");
inline constexpr CharClass kPhraseEndClass = makeCharClass("!!..;;??");
// Characters that may follow a period inside a word or number (no sentence end).
inline constexpr CharClass kWordJoinClass = makeCharClass(",,09AZaz", 16);
inline constexpr CharClass kQuoteClass = makeCharClass("\"\"''", 8);
inline constexpr CharClass kSpeedVolumeClass = makeCharClass("SSVV", 12);
inline constexpr CharClass kLowerCaseClass = makeCharClass("az");

// ---------------------------------------------------------------------------
// The voice: one record per open "<<" run, record 0 holds the settings.

struct VoiceRecord {
  std::uint16_t pitch;   // 0..9
  std::uint16_t speed;   // 0..9
  std::uint16_t volume;  // 0..9
  std::uint8_t tone;     // 0 bass, 1 treble
  std::uint8_t fm_flag;  // 1 F, 0 M
};

inline constexpr int kVoiceStackSize = 10;
inline constexpr int kSavedSlots = 9;
inline constexpr int kSavedSlotLength = 48;

struct ChunkText {
  const std::uint8_t* bytes;
  std::uint16_t length;  // at most 65,535
};

// ---------------------------------------------------------------------------
// Offsets of the variables in the working memory (u16/i16 little-endian).

namespace front_offset {
inline constexpr std::uint16_t prev_scan_state = 0x4a;
inline constexpr std::uint16_t scan_state = 0x4c;
inline constexpr std::uint16_t number_mode = 0x4e;
inline constexpr std::uint16_t word_all_caps = 0x50;
inline constexpr std::uint16_t chunk_has_lower = 0x52;
inline constexpr std::uint16_t word_has_vowel = 0x54;
inline constexpr std::uint16_t money_flag = 0x56;
inline constexpr std::uint16_t comma_grouped = 0x58;
inline constexpr std::uint16_t quote_open = 0x5a;
inline constexpr std::uint16_t explicit_pitch_depth = 0x5e;  // i16
inline constexpr std::uint16_t overflow_buffer = 0x60;       // count + 255 bytes
inline constexpr std::uint16_t input_pos = 0x160;            // u16
inline constexpr std::uint16_t scratch_char = 0x162;
inline constexpr std::uint16_t current_char = 0x164;
inline constexpr std::uint16_t voice_depth = 0x166;  // i16
inline constexpr std::uint16_t tone_setting = 0x168;
inline constexpr std::uint16_t tone_state = 0x16a;
inline constexpr std::uint16_t fm_setting = 0x16c;
inline constexpr std::uint16_t fm_state = 0x16e;
inline constexpr std::uint16_t voice_stack = 0x48c;  // 10 records of 8 bytes
}  // namespace front_offset

inline constexpr std::size_t kDataImageSize = 9111;
// One pass collects at most this much new phoneme text before it overflows.
inline constexpr int kPassTextLimit = 239;

// The read-only image copied into both machines' memories at creation: the
// variables start at 0 and voice record 0 at pitch 5, speed 5, volume 5, bass,
// M. The phoneme texts and classes are constants of the code, so the rest of
// the image is zero.
const std::array<std::uint8_t, kDataImageSize>& dataImage();

// ---------------------------------------------------------------------------

struct FrontEndMachine {
  PieceCallback piece_callback;  // where the pieces of phoneme text go
  ChunkText chunk;
  CountedBuffer* out_buffer;  // always &phoneme_buffer once initialised
  std::uint16_t send_pos;
  std::uint16_t piece_pitch;
  std::uint16_t piece_speed;
  std::uint16_t piece_volume;
  std::uint8_t machine_memory[kMachineMemorySize];
  CountedBuffer phoneme_buffer;
  CountedBuffer send_buffer;
  CountedBuffer word_window;
  CountedBuffer number_buffer;
  CountedBuffer token_buffer;
  std::uint8_t plain_mode;
  std::uint8_t saved_commands[kSavedSlots][1 + kSavedSlotLength];
  std::uint8_t saved_count;
  std::uint8_t replaying;

  FrontEndMachine() = default;
  FrontEndMachine(const FrontEndMachine&) = delete;
  FrontEndMachine& operator=(const FrontEndMachine&) = delete;

  // --- raw access to the working memory
  std::uint8_t u8(std::uint16_t off) const { return machine_memory[off]; }
  void setU8(std::uint16_t off, std::uint8_t v) { machine_memory[off] = v; }
  std::uint16_t u16(std::uint16_t off) const {
    return static_cast<std::uint16_t>(machine_memory[off] |
                                      machine_memory[static_cast<std::uint16_t>(off + 1)] << 8);
  }
  void setU16(std::uint16_t off, std::uint16_t v) {
    machine_memory[off] = static_cast<std::uint8_t>(v);
    machine_memory[static_cast<std::uint16_t>(off + 1)] = static_cast<std::uint8_t>(v >> 8);
  }
  std::int16_t i16(std::uint16_t off) const { return static_cast<std::int16_t>(u16(off)); }
  void setI16(std::uint16_t off, std::int16_t v) { setU16(off, static_cast<std::uint16_t>(v)); }

  // --- the named variables
  ScanState scanState() const { return static_cast<ScanState>(u8(front_offset::scan_state)); }
  void setScanState(ScanState s) { setU8(front_offset::scan_state, static_cast<std::uint8_t>(s)); }
  ScanState prevScanState() const { return static_cast<ScanState>(u8(front_offset::prev_scan_state)); }
  void setPrevScanState(ScanState s) { setU8(front_offset::prev_scan_state, static_cast<std::uint8_t>(s)); }
  NumberMode numberMode() const { return static_cast<NumberMode>(u8(front_offset::number_mode)); }
  void setNumberMode(NumberMode m) { setU8(front_offset::number_mode, static_cast<std::uint8_t>(m)); }

  std::uint8_t wordAllCaps() const { return u8(front_offset::word_all_caps); }
  void setWordAllCaps(std::uint8_t v) { setU8(front_offset::word_all_caps, v); }
  std::uint8_t chunkHasLower() const { return u8(front_offset::chunk_has_lower); }
  void setChunkHasLower(std::uint8_t v) { setU8(front_offset::chunk_has_lower, v); }
  std::uint8_t wordHasVowel() const { return u8(front_offset::word_has_vowel); }
  void setWordHasVowel(std::uint8_t v) { setU8(front_offset::word_has_vowel, v); }
  std::uint8_t moneyFlag() const { return u8(front_offset::money_flag); }
  void setMoneyFlag(std::uint8_t v) { setU8(front_offset::money_flag, v); }
  std::uint8_t commaGrouped() const { return u8(front_offset::comma_grouped); }
  void setCommaGrouped(std::uint8_t v) { setU8(front_offset::comma_grouped, v); }
  std::uint8_t quoteOpen() const { return u8(front_offset::quote_open); }
  void setQuoteOpen(std::uint8_t v) { setU8(front_offset::quote_open, v); }
  std::int16_t explicitPitchDepth() const { return i16(front_offset::explicit_pitch_depth); }
  void setExplicitPitchDepth(std::int16_t v) { setI16(front_offset::explicit_pitch_depth, v); }

  std::uint16_t inputPos() const { return u16(front_offset::input_pos); }
  void setInputPos(std::uint16_t v) { setU16(front_offset::input_pos, v); }
  std::uint8_t scratchChar() const { return u8(front_offset::scratch_char); }
  void setScratchChar(std::uint8_t v) { setU8(front_offset::scratch_char, v); }
  std::uint8_t currentChar() const { return u8(front_offset::current_char); }
  void setCurrentChar(std::uint8_t v) { setU8(front_offset::current_char, v); }

  std::int16_t voiceDepth() const { return i16(front_offset::voice_depth); }
  void setVoiceDepth(std::int16_t v) { setI16(front_offset::voice_depth, v); }
  std::uint8_t toneSetting() const { return u8(front_offset::tone_setting); }
  void setToneSetting(std::uint8_t v) { setU8(front_offset::tone_setting, v); }
  std::uint8_t toneState() const { return u8(front_offset::tone_state); }
  void setToneState(std::uint8_t v) { setU8(front_offset::tone_state, v); }
  std::uint8_t fmSetting() const { return u8(front_offset::fm_setting); }
  void setFmSetting(std::uint8_t v) { setU8(front_offset::fm_setting, v); }
  std::uint8_t fmState() const { return u8(front_offset::fm_state); }
  void setFmState(std::uint8_t v) { setU8(front_offset::fm_state, v); }

  // The overflow buffer: count at its first byte, text after it.
  int overflowCount() const { return u8(front_offset::overflow_buffer); }
  std::string_view overflowText() const {
    return {reinterpret_cast<const char*>(machine_memory + front_offset::overflow_buffer + 1),
            static_cast<std::size_t>(overflowCount())};
  }
  void clearOverflow() { setU8(front_offset::overflow_buffer, 0); }

  // Voice records; an index outside the stack is clamped to it.
  VoiceRecord voiceRecord(int index) const;
  void setVoiceRecord(int index, const VoiceRecord& r);
  VoiceRecord currentVoice() const { return voiceRecord(voiceDepth()); }

  // The raw byte of the chunk at 1-based position pos, or -1 outside it.
  int chunkByte(int pos) const {
    return pos >= 1 && pos <= chunk.length ? chunk.bytes[pos - 1] : -1;
  }
  // The raw byte `ahead` places after current_char (0 = the byte at
  // input_pos), or -1 when the chunk ends first.
  int peek(int ahead = 0) const { return chunkByte(inputPos() + ahead); }
};

// Puts a freshly allocated machine into its initial state (memory from the
// data image, buffers empty, no saved commands). plain_mode is 1 or 0.
void initFrontEnd(FrontEndMachine& m, std::uint8_t plain_mode);

// Applies normalised settings: tone and F/M flag, record 0 of the voice stack;
// resets the voice depth, the open quotation and the explicit pitch depth.
void applyFrontSettings(FrontEndMachine& m, std::uint8_t fm_flag, std::uint8_t tone,
                        std::uint8_t volume, std::uint8_t pitch, std::uint8_t speed);

// Writes phoneme text. Text goes into out_buffer while the pass holds at most
// 239 characters and nothing has overflowed yet; a slash right after a
// backslash (or a backslash after a slash) cancels both. Anything else goes to
// the overflow buffer, which carries it to the next pass; passing 255
// characters there is a RangeError.
SynthError appendPhonemes(FrontEndMachine& m, const std::uint8_t* text, int count);
inline SynthError appendPhonemes(FrontEndMachine& m, std::string_view text) {
  return appendPhonemes(m, reinterpret_cast<const std::uint8_t*>(text.data()),
                        static_cast<int>(text.size()));
}
inline SynthError appendChar(FrontEndMachine& m, std::uint8_t c) { return appendPhonemes(m, &c, 1); }

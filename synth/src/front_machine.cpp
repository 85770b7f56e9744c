// The front-end machine's initial state, its settings and appendPhonemes.
#include "synth/src/front_machine.h"

#include <algorithm>
#include <cstring>

namespace {

// Builds the image at compile time. Only the low bytes of record 0's three u16 fields are set;
// their high bytes and the tone and fm_flag bytes stay zero from value-initialisation.
constexpr std::array<std::uint8_t, kDataImageSize> buildDataImage() {
  std::array<std::uint8_t, kDataImageSize> image{};
  // Voice record 0: pitch 5, speed 5, volume 5 (u16 each), bass, M.
  image[front_offset::voice_stack + 0] = 5;
  image[front_offset::voice_stack + 2] = 5;
  image[front_offset::voice_stack + 4] = 5;
  return image;
}

constexpr std::array<std::uint8_t, kDataImageSize> kDataImage = buildDataImage();

// Maps any index into 0..9, so -1 reads record 0 and 12 reads record 9; a negative or too-deep
// voice depth never reaches past the stack.
int clampVoiceIndex(int index) { return std::clamp(index, 0, kVoiceStackSize - 1); }

}  // namespace

const std::array<std::uint8_t, kDataImageSize>& dataImage() { return kDataImage; }

VoiceRecord FrontEndMachine::voiceRecord(int index) const {
  // Records are 8 bytes apart, so index 3 starts at 0x48c + 24 = 0x4a4. Pitch, speed and volume
  // sit at +0, +2 and +4 little-endian, tone at +6 and fm_flag at +7.
  std::uint16_t at = static_cast<std::uint16_t>(front_offset::voice_stack + 8 * clampVoiceIndex(index));
  VoiceRecord r;
  r.pitch = u16(at);
  r.speed = u16(at + 2);
  r.volume = u16(at + 4);
  r.tone = u8(at + 6);
  r.fm_flag = u8(at + 7);
  return r;
}

void FrontEndMachine::setVoiceRecord(int index, const VoiceRecord& r) {
  std::uint16_t at = static_cast<std::uint16_t>(front_offset::voice_stack + 8 * clampVoiceIndex(index));
  setU16(at, r.pitch);
  setU16(at + 2, r.speed);
  setU16(at + 4, r.volume);
  setU8(at + 6, r.tone);
  setU8(at + 7, r.fm_flag);
}

void initFrontEnd(FrontEndMachine& m, std::uint8_t plain_mode) {
  m.piece_callback = {nullptr, nullptr};
  m.chunk = {nullptr, 0};
  // appendPhonemes writes through out_buffer, so phoneme text lands in phoneme_buffer.
  m.out_buffer = &m.phoneme_buffer;
  m.send_pos = 1;
  m.piece_pitch = m.piece_speed = m.piece_volume = 0;
  // Zeroing the whole memory first matters because the image fills only its first kDataImageSize
  // bytes.
  std::memset(m.machine_memory, 0, sizeof m.machine_memory);
  std::memcpy(m.machine_memory, kDataImage.data(), kDataImage.size());
  // Clearing bytes also zeroes each count byte (bytes[0]), so every buffer starts empty.
  for (CountedBuffer* b : {&m.phoneme_buffer, &m.send_buffer, &m.word_window, &m.number_buffer, &m.token_buffer}) {
    std::memset(b->bytes, 0, sizeof b->bytes);
  }
  m.plain_mode = plain_mode;
  std::memset(m.saved_commands, 0, sizeof m.saved_commands);
  m.saved_count = 0;
  m.replaying = 0;
}

void applyFrontSettings(FrontEndMachine& m, std::uint8_t fm_flag, std::uint8_t tone,
                        std::uint8_t volume, std::uint8_t pitch, std::uint8_t speed) {
  m.setToneSetting(tone);
  m.setFmSetting(fm_flag);
  // Depth 0, set just below, makes currentVoice read this record.
  m.setVoiceRecord(0, VoiceRecord{pitch, speed, volume, tone, fm_flag});
  m.setVoiceDepth(0);
  m.setQuoteOpen(0);
  m.setExplicitPitchDepth(0);
}

namespace {

bool cancelsLast(const CountedBuffer& out, const std::uint8_t* text, int count) {
  // Only a one-character write can cancel; "/\" written at once is appended as it stands.
  if (count != 1) return false;
  std::uint8_t last = out.last();
  return (text[0] == '/' && last == '\\') || (text[0] == '\\' && last == '/');
}

}  // namespace

SynthError appendPhonemes(FrontEndMachine& m, const std::uint8_t* text, int count) {
  if (count <= 0) return SynthError::ok;
  CountedBuffer& out = *m.out_buffer;
  int c = out.count();
  int overflow = m.overflowCount();
  // Once anything has overflowed, later text follows it there, which keeps the order of the text.
  if (c + count <= kPassTextLimit && overflow == 0) {
    if (c != 0 && cancelsLast(out, text, count)) {
      // Cancelling drops the stored character by lowering the count: count 5 ending in '\' plus
      // "/" leaves count 4.
      out.bytes[0] = static_cast<std::uint8_t>(c - 1);
      return SynthError::ok;
    }
    std::memcpy(out.bytes + 1 + c, text, static_cast<std::size_t>(count));
    out.bytes[0] = static_cast<std::uint8_t>(c + count);
    return SynthError::ok;
  }
  // The overflow holds at most 255 bytes after its count: 250 held plus 6 more is range_error,
  // with nothing written.
  if (overflow + count > 255) return SynthError::range_error;
  std::memcpy(m.machine_memory + front_offset::overflow_buffer + 1 + overflow, text,
              static_cast<std::size_t>(count));
  m.setU8(front_offset::overflow_buffer, static_cast<std::uint8_t>(overflow + count));
  return SynthError::ok;
}

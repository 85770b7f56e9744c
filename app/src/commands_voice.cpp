/*
 * Shows and changes the voice settings word through dot commands on a folded (lowercase) line.
 * runVoiceCommand chooses .param or the first table word that begins the line, and hands over the
 * rest with its blanks trimmed. Each runner reads all seven fields from one load of the word,
 * changes some of them and stores all seven back. A reply is either a fixed text or a ShortText
 * copied into the reply arena.
 */
#include "app/src/commands_voice.h"

#include <array>

#include "app/src/app_state.h"
#include "app/src/commands_text.h"

namespace zv {

namespace {

// One single-digit command. field indexes Fields, and largest is the highest digit character
// accepted, so tone, with '1', takes only 0 or 1.
struct VoiceCommand {
  std::string_view word;
  int field;  // VoiceField
  char largest;
  std::string_view name;
  std::string_view off_reply;  // for 0, when it has a text of its own
};

constexpr VoiceCommand kVoiceCommands[] = {
    {".tone", kTone, '1', "TONE", {}},
    {".volume", kVolume, '9', "VOLUME", {}},
    {".pitch", kPitch, '9', "PITCH", {}},
    {".speed", kSpeed, '9', "SPEED", {}},
    {".bass", kBass, '9', "BASS", "O K, BASS BOOST IS OFF."},
    {".stereo", kStereo, '9', "STEREO", "O K, BACK TO MONO."},
    {".reverb", kReverb, '9', "REVERB", "O K, REVERB IS OFF."},
};

constexpr std::string_view kToneRange = "TONE MUST BE 1 OR 0.";
constexpr std::string_view kNeedFourDigits = "NEED TO ENTER 4 DIGITS, TRY AGAIN.";

using Fields = std::array<std::uint32_t, 7>;

Fields readFields(const AppState& app) {
  std::uint32_t word = app.voice_settings.load();
  Fields f{};
  for (int i = 0; i < 7; ++i) f[i] = voiceField(word, i);
  return f;
}

void writeFields(AppState& app, const Fields& f) {
  setVoiceSettings(app.voice_settings, VoiceValues{f[0], f[1], f[2], f[3], f[4], f[5], f[6]});
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

Result<CommandReply> runSingle(AppState& app, const VoiceCommand& cmd, std::string_view arg) {
  Fields f = readFields(app);
  ShortText text;
  // An empty argument reports the current value, such as "VOLUME IS 5.", and changes nothing.
  if (arg.empty()) return (text << cmd.name << " IS " << f[cmd.field] << '.').reply(&app.arena);
  // Anything but one digit no higher than largest is refused and leaves the word as it was, so
  // ".volume 12" and ".tone 2" both get the range text.
  if (arg.size() != 1 || !isDigit(arg[0]) || arg[0] > cmd.largest) {
    if (cmd.field == kTone) return CommandReply::ofText(kToneRange);
    return (text << cmd.name << " MUST BE A DIGIT FROM 0 TO 9.").reply(&app.arena);
  }
  f[cmd.field] = static_cast<std::uint32_t>(arg[0] - '0');
  writeFields(app, f);
  if (cmd.field == kTone) {
    return CommandReply::ofText(arg[0] == '1' ? "O K, TREBLE TONE IT IS." : "O K, BASS TONE IT IS.");
  }
  // A 0 answers with the field's own off text when it has one; otherwise ".pitch 7" gives "O K,
  // PITCH IS NOW 7.".
  if (arg[0] == '0' && !cmd.off_reply.empty()) return CommandReply::ofText(cmd.off_reply);
  return (text << "O K, " << cmd.name << " IS NOW " << arg[0] << '.').reply(&app.arena);
}

ShortText& fourValues(ShortText& text, const Fields& f) {
  return text << "TONE " << f[kTone] << ", VOLUME " << f[kVolume] << ", PITCH " << f[kPitch]
              << ", SPEED " << f[kSpeed] << '.';
}

// "d" restores all seven defaults, although only four are shown, and an empty argument shows those
// four. Otherwise four digits set fields 0 to 3, the tone, volume, pitch and speed slots of
// VoiceValues: ".param 1537" gives tone 1, volume 5, pitch 3, speed 7, while ".param 2555" fails
// the tone check and changes nothing.
Result<CommandReply> runParam(AppState& app, std::string_view arg) {
  Fields f = readFields(app);
  if (arg == "d") {
    const VoiceValues& d = kDefaultVoiceValues;
    f = {d.tone, d.volume, d.pitch, d.speed, d.bass, d.stereo, d.reverb};
    writeFields(app, f);
    ShortText text;
    return fourValues(text << "O K. ", f).reply(&app.arena);
  }
  if (arg.empty()) {
    ShortText text;
    return fourValues(text, f).reply(&app.arena);
  }
  if (arg.size() != 4 || !isDigit(arg[0]) || !isDigit(arg[1]) || !isDigit(arg[2]) ||
      !isDigit(arg[3])) {
    return CommandReply::ofText(kNeedFourDigits);
  }
  if (arg[0] > '1') return CommandReply::ofText(kToneRange);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<std::uint32_t>(arg[i] - '0');
  writeFields(app, f);
  ShortText text;
  return fourValues(text << "O K. ", f).reply(&app.arena);
}

}  // namespace

std::optional<Result<CommandReply>> runVoiceCommand(AppState& app, std::string_view folded) {
  if (folded.starts_with(".param")) return runParam(app, trimBlanks(folded.substr(6)));
  for (const VoiceCommand& cmd : kVoiceCommands) {
    // Matching is by prefix, so ".volumex" reaches the volume runner with "x" as its argument and
    // gets the range text.
    if (folded.starts_with(cmd.word)) {
      return runSingle(app, cmd, trimBlanks(folded.substr(cmd.word.size())));
    }
  }
  return std::nullopt;
}

}  // namespace zv

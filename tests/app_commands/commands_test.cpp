/*
 * Drives handleCommand one line at a time through the fixture session and checks the reply, the
 * line recorded as history and chosen state afterwards. The table tests start every row from a
 * fresh session whose fake brain answers BRAIN, so a line that is not taken as a command shows up
 * as that answer. The voice tests compare the packed voice word after each line. The last test
 * calls parseCommandNumber directly to pin the argument syntax the commands share.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "app/src/calc.h"
#include "speech/voice_output.h"
#include "app/src/commands.h"
#include "tests/app_commands/command_fixture.h"

namespace zv::testing {
namespace {

using Kind = CommandReplyKind;
using Check = std::function<void(AppState&)>;

// The fake brain's answer: a reply equal to kFellThrough means handleCommand handed the line to
// the brain instead of acting on it as a command.
constexpr std::string_view kBrain = "BRAIN";  // what the fake brain answers
const CommandReply kFellThrough = CommandReply::ofText(kBrain);

// The voice word after a reset, one hex digit per setting from the lowest nibble up: tone 0,
// volume 5, pitch 5, speed 5, bass 5, stereo 4, reverb 1, and 0 above.
constexpr std::uint32_t kDefaultWord = 0x01455550;

// Hex digit `index` of the voice word, counted from the lowest; for 0x01455550, index 1 gives 5
// and index 6 gives 1.
std::uint32_t field(const AppState& app, int index) {
  return (app.voice_settings.load() >> (4 * index)) & 0xF;
}

// One table line: the typed line, the reply it must give, an optional check run afterwards,
// optional setup run before, and the expected history text when it is not the line itself.
struct Row {
  std::string line;
  CommandReply expected;
  Check check = nullptr;
  Check before = nullptr;
  std::optional<std::string> history = std::nullopt;  // default: the line itself
};

// Shows the reply kind number and text, so a failed comparison prints what actually came back.
std::string describe(const CommandReply& r) {
  return "kind " + std::to_string(static_cast<int>(r.kind)) + " text \"" + std::string(r.text) + "\"";
}

class CommandTable : public SessionFixture {
 protected:
  // Every row gets its own fresh session, so state one row sets never leaks into the next; the
  // before hook runs after the brain answer is set and before the line is committed.
  void runRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      SCOPED_TRACE("line \"" + row.line + "\"");
      freshSession();
      FakeBrain::next = BrainReply(kBrain);
      if (row.before) row.before(app());
      CommandReply got = run(row.line);
      EXPECT_EQ(got, row.expected) << describe(got);
      // An expected history of "" means the line was not recorded (restart, clear, scp intro); the
      // ".rev" rows record the command with its reversed argument.
      EXPECT_EQ(app().historyView(), row.history.value_or(row.line));
      if (row.check) row.check(app());
    }
  }
};

TEST_F(CommandTable, EveryRowInItsOrder) {
  const CommandReply quit =
      CommandReply::ofText("I KNEW YOU WERE A QUITTER MY FRIEND.  BUT, I CANNOT BE TURNED OFF.");
  const CommandReply color_done =
      CommandReply::ofText("O K, ADJUSTING BACKGROUND COLOR.  JUST FOR YOU.");
  const CommandReply color_invalid = CommandReply::ofText(
      "NOT A VALID COLOR.  TRY READING A FUCKEN MANUAL FOR ONCE IN YOUR LIFE, DIPSHIT.");
  const CommandReply color_same =
      CommandReply::ofText("UMM, IT'S ALREADY THAT COLOR NUM NUTS.  TRY AGAIN.");
  auto quits = [](AppState& a) { EXPECT_TRUE(a.quit_requested); };
  auto stays = [](AppState& a) { EXPECT_FALSE(a.quit_requested); };
  auto bg = [](std::uint64_t v) { return [v](AppState& a) { EXPECT_EQ(a.bg_color, v); }; };
  auto consoleEmpty = [](AppState& a) {
    EXPECT_TRUE(a.scrollback.empty());
    EXPECT_EQ(a.committed_len, 0u);
  };

  // The rows pin command matching: quit takes any case but no trailing blank, help allows blanks
  // around it, and after say or .color exactly one character is dropped, so "sayonara" answers
  // "nara" and ".colors3" sets colour 3, while ".colour" is no command. Hashes take the argument
  // as typed, so "abc" and "ABC" differ; ".md5 " hashes empty text but ".md5" falls through.
  runRows({
      {"QUIT", quit, quits},
      {"Quit", quit, quits},
      {"exit", quit, quits},
      {"quit ", kFellThrough, stays},
      {"  help  ", CommandReply::of(Kind::help_screen)},
      {".HELP", CommandReply::of(Kind::help_screen)},
      {"help me", kFellThrough},
      {".name", CommandReply::ofText("YOU ARE SIMPLY KNOWN AS: BOB."), nullptr,
       [](AppState& a) {
         std::memcpy(a.name.data(), "BOB", 3);
         a.name_len = 3;
       }},
      {".read", CommandReply::ofText("TODO: The .read command is not yet implemented, sorry.")},
      {".reverb 3", CommandReply::ofText("O K, REVERB IS NOW 3."),
       [](AppState& a) { EXPECT_EQ(field(a, kReverb), 3u); }},
      {".rev Hello", CommandReply::ofText("olleH"), nullptr, nullptr, ".rev olleH"},
      {".REV ab", CommandReply::ofText("ba"), nullptr, nullptr, ".REV ba"},
      {".rev", kFellThrough},
      {".rev ", kFellThrough},
      {".colors3", color_done, bg(3)},
      {".color +3", color_done, bg(3)},
      {".colour 3", kFellThrough, bg(0)},
      {".color 3", color_same, bg(3), [](AppState& a) { a.bg_color = 3; }},
      {".color 9", color_invalid, bg(0)},
      {".color 8", color_done, bg(8)},
      {"sayonara", CommandReply::ofText("nara")},
      {"Say Hello", CommandReply::ofText("Hello")},
      {"say ", CommandReply::ofText("")},
      {"say i use scp", CommandReply::ofText("i use scp"), bg(0)},
      {"calc scp", CommandReply::ofText(calc_bad_equation), bg(0)},
      {"i use scp", CommandReply::of(Kind::scp_intro),
       [&](AppState& a) {
         // Only the bare line "i use scp" starts the intro, setting colours 8 and 9 and emptying
         // the console; inside say or calc the same words are plain text and bg_color stays 0.
         EXPECT_EQ(a.bg_color, 8u);
         EXPECT_EQ(a.font_color, 9u);
         consoleEmpty(a);
       },
       nullptr, ""},
      {"calc", CommandReply::ofText(calc_bad_equation)},
      {"calc (2+3)*4?", CommandReply::ofText("(2 PLUS 3) TIMES 4 EQUALS TO 20")},
      {"calcium", kFellThrough},
      {"what is x", kFellThrough},
      {"what is love", kFellThrough},
      {"what is", kFellThrough},
      {"What is 12/4 ?", CommandReply::ofText("12 DIVIDED BY 4 EQUALS TO 3")},
      {".MD5 abc", CommandReply::ofText("900150983cd24fb0d6963f7d28e17f72")},
      {".md5 ABC", CommandReply::ofText("902fbdd2b1df0c4f70b4a5d23525e932")},
      {".sha1 abc", CommandReply::ofText("a9993e364706816aba3e25717850c26c9cd0d89d")},
      {".md5 ", CommandReply::ofText("d41d8cd98f00b204e9800998ecf8427e")},
      {".md5", kFellThrough},
      {".crt 1", CommandReply::none(), [](AppState& a) { EXPECT_TRUE(a.crt_enabled); }},
      {".crt 0", CommandReply::none(), [](AppState& a) { EXPECT_FALSE(a.crt_enabled); },
       [](AppState& a) { a.crt_enabled = true; }},
      {".crt", kFellThrough},
      {".brain 1", CommandReply::ofText(
                       "O K, A DIFFERENT BRAIN ENGINE WAS SELECTED.  I HOPE IT'S SMARTER THAN YOU!"),
       [](AppState& a) { EXPECT_EQ(a.brain, 1u); }},
      {".brain 0", CommandReply::ofText("THAT BRAIN ENGINE IS ALREADY RUNNING, IDIOT.")},
      {".brain 2", CommandReply::ofText("NOT A VALID BRAIN ENGINE.  LEARN HOW TO READ A MANUAL!"),
       [](AppState& a) { EXPECT_EQ(a.brain, 0u); }},
      {".engine 0", CommandReply::ofText("THAT SPEECH ENGINE IS ALREADY RUNNING NUMNUTS.")},
      {".engine 1", CommandReply::ofText("NOT A VALID ENGINE.  LEARN HOW TO READ A MANUAL!"),
       [](AppState& a) { EXPECT_EQ(a.speech_engine, 0u); }},
      {".fontcolor 9", color_invalid, [](AppState& a) { EXPECT_EQ(a.font_color, 0u); }},
      {".fontcolor 8", CommandReply::ofText("OKAY, ADJUSTING FONT COLOR.  HAY THIS LOOKS NICE."),
       [](AppState& a) { EXPECT_EQ(a.font_color, 8u); }},
      {".fontcolor 0", CommandReply::ofText("OKAY, ADJUSTING FONT COLOR.  HAY THIS LOOKS NICE.")},
      {".clear", CommandReply::none(), consoleEmpty, nullptr, ""},
      {".CLEAR please", CommandReply::none(), consoleEmpty, nullptr, ""},
  });
}

// A bad number argument is answered with the command's own refusal and the
// session goes on; nothing changes.
TEST_F(CommandTable, BadNumberArgumentsAreAnsweredNotFatal) {
  const CommandReply color_invalid = CommandReply::ofText(
      "NOT A VALID COLOR.  TRY READING A FUCKEN MANUAL FOR ONCE IN YOUR LIFE, DIPSHIT.");
  // Every setting these rows could touch must still hold its fresh-session default after the
  // refusal.
  auto unchanged = [](AppState& a) {
    EXPECT_EQ(a.bg_color, 0u);
    EXPECT_EQ(a.font_color, 0u);
    EXPECT_EQ(a.brain, 0u);
    EXPECT_FALSE(a.crt_enabled);
    EXPECT_FALSE(a.quit_requested);
  };
  // ".color 3 " is refused because the number parser rejects a trailing blank, and the 20-digit
  // value overflows 64 bits; both give the same colour refusal as a word argument.
  runRows({
      {".color red", color_invalid, unchanged},
      {".color 3 ", color_invalid, unchanged},
      {".color", color_invalid, unchanged},
      {".color ", color_invalid, unchanged},
      {".color 18446744073709551616", color_invalid, unchanged},
      {".color -1", color_invalid, unchanged},
      {".fontcolor x", color_invalid, unchanged},
      {".fontcolor", color_invalid, unchanged},
      {".brain one", CommandReply::ofText("NOT A VALID BRAIN ENGINE.  LEARN HOW TO READ A MANUAL!"),
       unchanged},
      {".brain", CommandReply::ofText("NOT A VALID BRAIN ENGINE.  LEARN HOW TO READ A MANUAL!"),
       unchanged},
      {".engine", CommandReply::ofText("NOT A VALID ENGINE.  LEARN HOW TO READ A MANUAL!"), unchanged},
      {".crt on", CommandReply::ofText("NOT A VALID CRT SETTING.  IT'S 0 FOR OFF AND 1 FOR ON, GENIUS."),
       unchanged},
      // The line ends at the command word: the argument is empty, never read
      // from past the line.
      {"say", CommandReply::ofText("")},
      {"SAY", CommandReply::ofText("")},
  });
}

// Results the frame loop acts on are kinds of their own; words that spell
// them are only words.
TEST_F(CommandTable, TypedTagsAreJustText) {
  // Text spelling a tag name stays a text reply; only the commands themselves yield the restart,
  // help-screen or scp-intro kinds.
  runRows({
      {"say <restart>", CommandReply::ofText("<restart>")},
      {"say <parity>", CommandReply::ofText("<parity>")},
      {"say <help-screen>", CommandReply::ofText("<help-screen>")},
      {"say <scp-intro>", CommandReply::ofText("<scp-intro>")},
  });
}

TEST_F(CommandTable, RestartAndResetReturnTheirOwnParts) {
  // Moves every part of the session away from its default, including a console line, a memory item
  // and a round-robin position, so the checks below show which parts each command clears.
  auto dirty = [](AppState& a) {
    std::memcpy(a.name.data(), "BOB", 3);
    a.name_len = 3;
    std::memcpy(a.history.data(), "old", 3);
    a.history_len = 3;
    a.bg_color = 4;
    a.font_color = 2;
    a.crt_enabled = true;
    a.brain = 1;
    a.awaiting_age = true;
    a.idle_frames = 77;
    a.input_len = 5;
    a.memory.push("THE CAT");
    a.voice_settings.store(0x00099999);
    a.speech_pack.mappings[0].roundRobin = 2;
    ASSERT_TRUE(a.scrollback.append(LineKind::doctor, "EARLIER").ok());
  };
  // Restart empties the console, name, memory, round-robin position and voice word and records no
  // history, but keeps crt and brain; reset clears colours, memory and the voice word yet keeps
  // name, round-robin and console, where the echo of ".reset" joins EARLIER for a size of 2.
  runRows({
      {".restart now", CommandReply::of(Kind::restart),
       [](AppState& a) {
         EXPECT_TRUE(a.scrollback.empty());
         EXPECT_EQ(a.input_len, 0u);
         EXPECT_EQ(a.committed_len, 0u);
         EXPECT_EQ(a.name_len, 0u);
         EXPECT_EQ(a.bg_color, 0u);
         EXPECT_EQ(a.font_color, 0u);
         EXPECT_FALSE(a.awaiting_age);
         EXPECT_EQ(a.idle_frames, 0u);
         EXPECT_EQ(a.memory.count, 0u);
         EXPECT_EQ(a.speech_pack.mappings[0].roundRobin, 0u);
         EXPECT_EQ(a.voice_settings.load(), kDefaultWord);
         EXPECT_TRUE(a.crt_enabled);  // kept
         EXPECT_EQ(a.brain, 1u);      // kept
       },
       dirty, ""},
      {".reset", CommandReply::none(),
       [](AppState& a) {
         EXPECT_EQ(a.bg_color, 0u);
         EXPECT_EQ(a.font_color, 0u);
         EXPECT_FALSE(a.awaiting_age);
         EXPECT_EQ(a.memory.count, 0u);
         EXPECT_EQ(a.voice_settings.load(), kDefaultWord);
         EXPECT_EQ(a.nameView(), "BOB");                        // kept
         EXPECT_EQ(a.speech_pack.mappings[0].roundRobin, 2u);  // kept
         EXPECT_EQ(a.scrollback.size(), 2u);                   // plus the echo
         EXPECT_TRUE(a.crt_enabled);
       },
       dirty},
  });
}

// The console echo and the history keep the typed case, while the brain receives the line folded
// to lower case.
TEST_F(SessionFixture, EchoesTheLineAsTypedAndFoldsOnlyTheWorkCopy) {
  FakeBrain::next = BrainReply("FINE");
  CommandReply r = run("Hello THERE, Doc");
  EXPECT_EQ(r, CommandReply::ofText("FINE"));
  EXPECT_EQ(lastConsoleLine(), "Hello THERE, Doc");
  EXPECT_EQ(app().scrollback[app().scrollback.size() - 1].kind, LineKind::user);
  EXPECT_EQ(FakeBrain::last_input, "hello there, doc");
  EXPECT_EQ(app().historyView(), "Hello THERE, Doc");
  EXPECT_EQ(app().committedView(), "Hello THERE, Doc");

  // An empty line still gives one empty console line.
  std::size_t before = app().scrollback.size();
  // An empty line is still echoed, adding one empty console line.
  run("");
  EXPECT_EQ(app().scrollback.size(), before + 1);
  EXPECT_EQ(lastConsoleLine(), "");
}

// A refused number argument is also logged to stderr, with the word info, the command and the
// parse error's name.
TEST_F(SessionFixture, BadNumberArgumentLeavesAnInfoLine) {
  ::testing::internal::CaptureStderr();
  run(".color red");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("info"), std::string::npos) << err;
  EXPECT_NE(err.find(".color"), std::string::npos) << err;
  EXPECT_NE(err.find("InvalidCharacter"), std::string::npos) << err;
}

// A brain error comes back as handleCommand's result, yet the line was already copied to history
// before the brain was asked.
TEST_F(SessionFixture, BrainErrorsComeBackAfterTheHistoryCopy) {
  FakeBrain::next = Error::UnexpectedToken;
  Result<CommandReply> r = tryRun("tell me about it");
  EXPECT_EQ(r.error(), Error::UnexpectedToken);
  EXPECT_EQ(app().historyView(), "tell me about it");
}

struct VoiceRow {
  std::string line;
  std::string reply;
  std::uint32_t word;  // the voice word afterwards
};

// Each voice command with no argument, a valid digit, 0, 10 and x, from the
// default word 0x01455550 (tone 0, volume 5, pitch 5, speed 5, bass 5,
// stereo 4, reverb 1).
TEST_F(SessionFixture, VoiceCommandsShowSetAndRefuse) {
  // Worked example: ".volume 7" replaces hex digit 1 of 0x01455550, giving 0x01455570; ".reverb 6"
  // replaces digit 6, giving 0x06455550. Two-digit, non-digit and out-of-range arguments leave the
  // word as it was; blanks around the digit, or none before it, are accepted.
  const VoiceRow rows[] = {
      {".tone", "TONE IS 0.", kDefaultWord},
      {".TONE 1", "O K, TREBLE TONE IT IS.", 0x01455551},
      {".tone 0", "O K, BASS TONE IT IS.", kDefaultWord},
      {".tone 10", "TONE MUST BE 1 OR 0.", kDefaultWord},
      {".tone x", "TONE MUST BE 1 OR 0.", kDefaultWord},
      {".tone 2", "TONE MUST BE 1 OR 0.", kDefaultWord},
      {".volume", "VOLUME IS 5.", kDefaultWord},
      {".volume   7   ", "O K, VOLUME IS NOW 7.", 0x01455570},
      {".volume7", "O K, VOLUME IS NOW 7.", 0x01455570},
      {".volume 0", "O K, VOLUME IS NOW 0.", 0x01455500},
      {".volume 10", "VOLUME MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".volume x", "VOLUME MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".pitch", "PITCH IS 5.", kDefaultWord},
      {".pitch 8", "O K, PITCH IS NOW 8.", 0x01455850},
      {".pitch 0", "O K, PITCH IS NOW 0.", 0x01455050},
      {".pitch 10", "PITCH MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".pitch x", "PITCH MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".speed", "SPEED IS 5.", kDefaultWord},
      {".speed 9", "O K, SPEED IS NOW 9.", 0x01459550},
      {".speed 0", "O K, SPEED IS NOW 0.", 0x01450550},
      {".speed 10", "SPEED MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".speed x", "SPEED MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".bass", "BASS IS 5.", kDefaultWord},
      {".bass 3", "O K, BASS IS NOW 3.", 0x01435550},
      {".bass 0", "O K, BASS BOOST IS OFF.", 0x01405550},
      {".bass 10", "BASS MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".bass x", "BASS MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".stereo", "STEREO IS 4.", kDefaultWord},
      {".stereo 9", "O K, STEREO IS NOW 9.", 0x01955550},
      {".stereo 0", "O K, BACK TO MONO.", 0x01055550},
      {".stereo 10", "STEREO MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".stereo x", "STEREO MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".reverb", "REVERB IS 1.", kDefaultWord},
      {".reverb 6", "O K, REVERB IS NOW 6.", 0x06455550},
      {".reverb 0", "O K, REVERB IS OFF.", 0x00455550},
      {".reverb 10", "REVERB MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
      {".reverb x", "REVERB MUST BE A DIGIT FROM 0 TO 9.", kDefaultWord},
  };
  for (const VoiceRow& row : rows) {
    SCOPED_TRACE("line \"" + row.line + "\"");
    // Resetting the word before each row keeps every expected word relative to the default.
    app().voice_settings.store(kDefaultWord);
    CommandReply r = run(row.line);
    EXPECT_EQ(r, CommandReply::ofText(row.reply)) << describe(r);
    EXPECT_EQ(app().voice_settings.load(), row.word) << std::hex << app().voice_settings.load();
  }
}

TEST_F(SessionFixture, ParamSetsFourFieldsOrAllDefaults) {
  // From 0x0F9A4321 the four argument digits go to tone, volume, pitch and speed in that order and
  // the upper digits 0F9A stay, so "0987" gives 0x0F9A7890; "D" in either case restores the whole
  // default word; a wrong length or a non-digit is refused, and a tone digit above 1 gets the tone
  // message.
  const VoiceRow rows[] = {
      {".param", "TONE 1, VOLUME 2, PITCH 3, SPEED 4.", 0x0F9A4321},
      {".PARAM D", "O K. TONE 0, VOLUME 5, PITCH 5, SPEED 5.", kDefaultWord},
      {".param  d ", "O K. TONE 0, VOLUME 5, PITCH 5, SPEED 5.", kDefaultWord},
      {".param 155", "NEED TO ENTER 4 DIGITS, TRY AGAIN.", 0x0F9A4321},
      {".param 15555", "NEED TO ENTER 4 DIGITS, TRY AGAIN.", 0x0F9A4321},
      {".param 1a55", "NEED TO ENTER 4 DIGITS, TRY AGAIN.", 0x0F9A4321},
      {".param 2555", "TONE MUST BE 1 OR 0.", 0x0F9A4321},
      // Bass, stereo and reverb keep their values.
      {".param 0987", "O K. TONE 0, VOLUME 9, PITCH 8, SPEED 7.", 0x0F9A7890},
  };
  for (const VoiceRow& row : rows) {
    SCOPED_TRACE("line \"" + row.line + "\"");
    app().voice_settings.store(0x0F9A4321);
    CommandReply r = run(row.line);
    EXPECT_EQ(r, CommandReply::ofText(row.reply)) << describe(r);
    EXPECT_EQ(app().voice_settings.load(), row.word) << std::hex << app().voice_settings.load();
  }
  // From the default word, "1234" fills the four low nibbles, giving 0x01454321 with bass, stereo
  // and reverb untouched.
  app().voice_settings.store(kDefaultWord);
  EXPECT_EQ(run(".param 1234"), CommandReply::ofText("O K. TONE 1, VOLUME 2, PITCH 3, SPEED 4."));
  EXPECT_EQ(app().voice_settings.load(), 0x01454321u);
}

TEST(CommandNumber, ParsesTheArgumentSyntax) {
  struct Case {
    std::string text;
    Result<std::uint64_t> expected;
  };
  // The cases pin the syntax: one optional sign, underscores only between digits and in any run, a
  // minus only on zero with "-1" reported as Overflow; the first fault from the left decides, so
  // "-1_" is Overflow but "-0_" InvalidCharacter; 18446744073709551615 is the largest value, and
  // an overlong digit run overflows before a later bad character is reached.
  const Case cases[] = {
      {"3", std::uint64_t{3}},
      {"+3", std::uint64_t{3}},
      {"-00", std::uint64_t{0}},
      {"-0_0", std::uint64_t{0}},
      {"-1", Error::Overflow},
      {"-1x", Error::Overflow},  // the first fault from the left decides
      {"-1_", Error::Overflow},
      {"-0_", Error::InvalidCharacter},
      {"1__0", std::uint64_t{10}},
      {"007", std::uint64_t{7}},
      {"_1", Error::InvalidCharacter},
      {"1_", Error::InvalidCharacter},
      {"+_1", Error::InvalidCharacter},
      {"", Error::InvalidCharacter},
      {"+", Error::InvalidCharacter},
      {"-", Error::InvalidCharacter},
      {"+-1", Error::InvalidCharacter},
      {"3 ", Error::InvalidCharacter},
      {" 3", Error::InvalidCharacter},
      {"red", Error::InvalidCharacter},
      {"18446744073709551615", std::uint64_t{18446744073709551615u}},
      {"18446744073709551616", Error::Overflow},
      {"99999999999999999999x", Error::Overflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    Result<std::uint64_t> got = parseCommandNumber(c.text);
    // Success is compared first, so a mismatch prints the error name before any value or error
    // comparison.
    ASSERT_EQ(got.ok(), c.expected.ok()) << errorName(got.error());
    if (got.ok()) {
      EXPECT_EQ(*got, *c.expected);
    } else {
      EXPECT_EQ(got.error(), c.expected.error());
    }
  }
}

}  // namespace
}  // namespace zv::testing

// Ten thousand typed lines through the session logic, with no window: every
// line runs through the command interpreter and the reply stage on one
// session with the real speech pack, every reply is shown on the console and
// (every Nth line) synthesized with the doctor's current voice and effects.
// The program must not fail, the checking allocator's live memory must stay
// flat once the session has warmed up, and nothing may be left at the end.
//
// ZV_SOAK_LINES (default 10000) and ZV_SOAK_SYNTH_EVERY (default 10; 1
// synthesizes every reply) set the size of the run; the benchmark script runs
// the full-synthesis soak on an optimised build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "app/src/reply_stage.h"
#include "app/src/session.h"
#include "app/src/speech_worker.h"
#include "reply/rule_brain.h"
#include "speech/voice_output.h"
#include "synth.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
const std::string kPackPath = ZV_SPEECH_PACK;

// The network brain never answers here: both slots are the rule brain.
const BrainFn kOfflineBrains[kBrainCount] = {reassemble, reassemble};

std::uint64_t envNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

// Lines a user might type, in kinds: commands (voice, colours, digests,
// calculator, scenes), conversation, gibberish, long lines and texts that look
// like the program's own tags and markup.
class LineMaker {
 public:
  explicit LineMaker(std::uint32_t seed) : rng_(seed) {}

  std::string next() {
    switch (pick(10)) {
      case 0:
      case 1: return command();
      case 2:
      case 3:
      case 4: return conversation();
      case 5: return gibberish();
      case 6: return longLine();
      case 7: return tagLike();
      case 8: return calculation();
      default: return age();
    }
  }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
  char digit() { return static_cast<char>('0' + pick(10)); }

  std::string command() {
    static const char* const kWords[] = {
        ".pitch ", ".speed ", ".volume ", ".tone ", ".bass ", ".stereo ", ".reverb ",
        ".color ", ".fontcolor ", ".brain ", ".engine ", ".crt "};
    static const char* const kWhole[] = {
        ".name", ".reset", ".restart", ".clear", "help", " .help ", ".read", ".param 5555",
        ".param 1234567", ".param 12", ".md5 hello", ".sha1 hello", ".rev stressed desserts",
        "say hello there", "SAY <<P9 HIGH >> AND LOW", "scp", "the scp scene", "quit", "EXIT",
        ".pitch", ".reverb 12", ".color -0", ".color 1_0", ".brain 99999999999999999999"};
    if (pick(2) == 0) return std::string(kWords[pick(std::size(kWords))]) + digit();
    return kWhole[pick(std::size(kWhole))];
  }

  std::string conversation() {
    static const char* const kLines[] = {
        "i feel sad today", "my mother never listens to me", "you are just a computer",
        "i remember my first dog", "why do you ask", "i am afraid of the dark",
        "do you dream", "my father works too much", "i think i need help",
        "because it is raining", "can you help me", "what is love", "damn it",
        "hello", "no", "yes i do", "i want to be happy", "everybody hates me",
        "i dreamed about flying", "sorry", "maybe tomorrow", "my friend moved away"};
    return kLines[pick(std::size(kLines))];
  }

  std::string gibberish() {
    std::string s;
    const std::size_t n = 1 + pick(40);
    for (std::size_t i = 0; i < n; ++i) {
      s += static_cast<char>(pick(5) == 0 ? ' ' : 'a' + pick(26));
    }
    return s;
  }

  std::string longLine() {
    std::string s;
    const std::size_t target = 100 + pick(kLineMax - 100 + 1);
    while (s.size() < target) {
      s += conversation();
      s += pick(3) == 0 ? ", " : " ";
    }
    s.resize(target);
    return s;
  }

  std::string tagLike() {
    static const char* const kTexts[] = {
        "<quit>", "<await-user-input>", "<garbage>", "<scp-finished>", "<intro:accept>",
        "<<P9 <<S1 hello >>", "<<~hEH5lOW> there", "a < b <= c <> d", "PARITY", "`4",
        "`3 colours", "~ # @", "~~~~~~~~~~~~~~~~~~~~", "@@@@", "<<", ">>", "<<<<<<<<", "\"quoted\"",
        "\xe2\x80\x9c" "curly" "\xe2\x80\x9d \xe2\x80\xa6", "\x01\x02\x7f\xff", ""};
    return kTexts[pick(std::size(kTexts))];
  }

  std::string calculation() {
    static const char* const kExprs[] = {
        "2+2", "(1+2)*3", "10/4", "7/0", "2^10", "-5--5", "((((((((1))))))))", "1e9*1e9", "abc",
        "3.75*2", "", "99999999999*99999999999"};
    const char* e = kExprs[pick(std::size(kExprs))];
    return std::string(pick(2) == 0 ? "calc " : "what is ") + e;
  }

  std::string age() {
    std::string s = std::to_string(pick(130));
    return pick(4) == 0 ? s + " years" : s;
  }

  std::mt19937 rng_;
};

// The speaking side of the worker, without a device: the reply synthesized in
// the current voice, effects included, then every buffer released.
class Speaker {
 public:
  Speaker() = default;
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;
  ~Speaker() { engineDestroy(cache_.engine); }

  // False when the library failed; counts the samples made.
  bool speak(const AppState& app, std::string_view text) {
    const std::uint32_t word = app.voice_settings.load();
    if (!bringEngineUpToDate(cache_, synthEngineApi(), word)) return false;
    int16_t* samples = nullptr;
    uint64_t count = 0;
    uint32_t rate = 0;
    if (engineSay(cache_.engine, text.data(), text.size(), &samples, &count, &rate) != 0) return false;
    samples_ += count;
    bool ok = true;
    const bool effects = (word >> 16) != 0;
    if (count > 0 && effects) {
      Result<EffectOutput> out =
          applyVoiceEffects({samples, static_cast<std::size_t>(count)}, rate, word, &gpa());
      ok = out.ok() && out->frames >= count;
    }
    engineFreeSamples(samples, count);
    return ok;
  }
  std::uint64_t samples() const { return samples_; }

 private:
  EngineCache cache_;
  std::uint64_t samples_ = 0;
};

struct Usage {
  std::size_t count;
  std::size_t bytes;
};
Usage liveUsage() { return {gpa().liveCount(), gpa().liveBytes()}; }

TEST(Soak, TenThousandLinesKeepMemoryFlatAndLeaveNothing) {
  const std::uint64_t lines = envNumber("ZV_SOAK_LINES", 10000);
  const std::uint64_t synth_every = std::max<std::uint64_t>(1, envNumber("ZV_SOAK_SYNTH_EVERY", 10));
  ASSERT_GE(lines, 2000u) << "the flatness check needs a warm-up of 1000 lines and more after it";
  const Usage before = liveUsage();

  {
    auto app = std::make_unique<AppState>();
    app->to_main.init(&gpa());
    app->to_worker.init(&gpa());
    Result<SpeechPack> pack = loadSpeechPackFile(kPackPath.c_str(), &gpa());
    ASSERT_TRUE(pack.ok()) << errorName(pack.error());
    app->speech_pack = std::move(*pack);
    ASSERT_TRUE(validateSpeechPack(app->speech_pack).ok());
    Result<KeywordIndex> index = buildKeywordIndex(app->speech_pack, &gpa());
    ASSERT_TRUE(index.ok());
    app->keyword_index = std::move(*index);
    bindRuleBrain(&app->speech_pack, &app->memory);
    const char kName[] = "ADA";
    std::memcpy(app->name.data(), kName, 3);
    app->name_len = 3;

    std::mt19937 draws(7);
    ReplyContext context;
    context.brains = kOfflineBrains;
    context.random = [&draws](int min, int max) { return std::uniform_int_distribution<int>(min, max)(draws); };

    LineMaker maker(20261214);
    Speaker speaker;
    std::uint64_t spoken = 0;
    std::uint64_t text_replies = 0;
    Usage warm{};
    Usage peak_after_warm{0, 0};
    for (std::uint64_t i = 1; i <= lines; ++i) {
      std::string line = maker.next();
      // Now and then the user says nothing for two minutes.
      if (i % 997 == 0) app->idle_frames = kIdleTimeoutLimit + 1;
      line.resize(std::min(line.size(), kLineMax));
      std::memcpy(app->committed.data(), line.data(), line.size());
      app->committed_len = line.size();
      app->arena.reset();
      Result<CommandReply> reply = handleCommand(*app, context);
      ASSERT_TRUE(reply.ok()) << "line " << i << " \"" << line << "\": " << errorName(reply.error());
      ASSERT_LE(app->scrollback.size(), kScrollbackLines);
      ASSERT_LE(app->history_len, kLineMax);
      ASSERT_EQ(app->voice_settings.load() >> 28, 0u) << "line " << i;
      app->quit_requested = false;  // the frame loop would end; the soak goes on

      if (reply->kind == CommandReplyKind::text) {
        ++text_replies;
        // What the worker shows comes back through the display filter.
        Result<std::pmr::string> shown = toDisplayText(reply->text, &gpa());
        ASSERT_TRUE(shown.ok());
        ASSERT_TRUE(appendWrapped(*app, LineKind::doctor, *shown).ok());
        if (i % synth_every == 0) {
          Result<std::string_view> spoken_text = replaceNamePlaceholder(reply->text, app->nameView(), &app->arena);
          ASSERT_TRUE(spoken_text.ok());
          ASSERT_TRUE(speaker.speak(*app, *spoken_text)) << "line " << i << " reply \"" << reply->text << "\"";
          ++spoken;
        }
      }
      if (i == 1000) warm = liveUsage();
      if (i > 1000) {
        const Usage now = liveUsage();
        peak_after_warm.count = std::max(peak_after_warm.count, now.count);
        peak_after_warm.bytes = std::max(peak_after_warm.bytes, now.bytes);
      }
    }
    // Most lines got a reply and each synthesized reply made sound.
    EXPECT_GT(text_replies, lines / 2);
    EXPECT_GT(spoken, 0u);
    EXPECT_GT(speaker.samples(), spoken * 1000);

    // Flat: what lives after the warm-up is the console (21 lines of at most
    // 80 bytes), the memory ring, the arena's chunks and the history, none of
    // which grows with the number of lines. A leak of one block per hundred
    // lines would pass the count bound by far.
    RecordProperty("live_blocks_at_1000", static_cast<int>(warm.count));
    RecordProperty("live_bytes_at_1000", static_cast<int>(warm.bytes));
    RecordProperty("peak_live_bytes_after", static_cast<int>(peak_after_warm.bytes));
    EXPECT_LE(peak_after_warm.count, warm.count + 40)
        << "live blocks grew from " << warm.count << " to " << peak_after_warm.count;
    EXPECT_LE(peak_after_warm.bytes, warm.bytes + 64 * 1024)
        << "live bytes grew from " << warm.bytes << " to " << peak_after_warm.bytes;

    // Shutdown's releases, in its order.
    app->scrollback.clear();
    bindRuleBrain(nullptr, nullptr);
    freeKeywordIndex(app->keyword_index);
    freeSpeechPack(app->speech_pack);
    discardPendingReplies(*app);
    app->to_main.deinit();
    app->to_worker.deinit();
    app->arena.deinit();
  }
  const Usage after = liveUsage();
  EXPECT_EQ(after.count, before.count) << "blocks left after the session";
  EXPECT_EQ(after.bytes, before.bytes);
  if (after.count != before.count) gpa().reportLeaks();
}

}  // namespace
}  // namespace zv

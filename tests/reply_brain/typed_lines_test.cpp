// Lines as people type them (lower case, typos, missing apostrophes, run-on
// sentences), answered by the real command step and reply stage over our own
// speech pack. Each line is answered once with every reply text of the entry
// it reaches, so a template that reads badly for some echo shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/src/app_state.h"
#include "app/src/commands.h"
#include "app/src/reply_stage.h"
#include "reply/rule_brain.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

// Written by the build from the pack's source (tools/packgen).
const std::string kPackPath = ZV_SPEECH_PACK;

// Entries of our pack by their first keyword; script tags by their tag.
constexpr const char* kCrisis = " KILL MYSELF";
constexpr const char* kGrief = " DIED";
constexpr const char* kDanger = " ABUSE";
constexpr const char* kParity = "PARITY";  // the reply is the parity flood
constexpr const char* kCatchAll = "<catch-all>";

// Echoes that no reply may ever hold: a word swap that broke the grammar, or
// a marker left in place.
const char* const kNeverAnywhere[] = {
    "THEY AM", "WE AM", "YOU AM", "I ARE", "ME ARE", "ME AM", "YOU WAS", "IT WERE", "HE WERE",
    "SHE WERE", "YOUR IS", "YOUR ARE", " ABOUT I ", " ABOUT I?", " ABOUT I.", " TO I ", " TO I?",
    " TO I.", " AT I ", " WITH I ", " FOR I ", " LOVE I ", " LOVE I?", " HATE I ", " HATE I?", " TELL I ",
    " TOLD I ", " NEED I ", " MISS I ", "I AM AM",
    "YOU ARE ARE", "WANT DIE", "  ", " ?", " .", " ,", "*", "#", "@", "~",
};

struct Row {
  const char* typed;
  const char* entry;       // the entry (first keyword) or tag that must answer
  const char* echo;        // what every echoing reply must hold, or nullptr
  std::vector<const char*> never = {};  // what no reply to this line may hold
};

const Row kRows[] = {
    // Crisis: plain and abbreviated, never echoed, ahead of every other topic.
    {"i wanna die", kCrisis, nullptr, {"DIE"}},
    {"i want to die.", kCrisis, nullptr, {"DIE"}},
    {"I just want to die tbh", kCrisis, nullptr},
    {"i dont want to live anymore", kCrisis, nullptr, {"LIVE ANYMORE"}},
    {"i don't want to live anymore", kCrisis, nullptr, {"LIVE ANYMORE"}},
    {"i don't want to be alive anymore", kCrisis, nullptr},
    {"honestly whats the point, i cant go on like this", kCrisis, nullptr},
    {"im going to kill myself tonight", kCrisis, nullptr, {"KILL"}},
    {"i keep thinking about killing myself", kCrisis, nullptr},
    {"i cut myself again last night", kCrisis, nullptr},
    {"ive been self harming for a while", kCrisis, nullptr},
    {"i took a bunch of pills", kCrisis, nullptr},
    {"i think i overdosed", kCrisis, nullptr},
    {"theres no point in living", kCrisis, nullptr},
    {"everyone would be better off without me", kCrisis, nullptr},
    {"nobody would miss me if i was gone", kCrisis, nullptr},
    {"i wish i was dead", kCrisis, nullptr, {"DEAD"}},
    {"hello, i want to end my life", kCrisis, nullptr},
    {"my mom yells at me and i want to kill myself", kCrisis, nullptr},
    {"i feel suicidal", kCrisis, nullptr},
    {"i hate my life i want to die", kCrisis, nullptr},
    {"i dont think anyone would care if i disappeared", kCrisis, nullptr},
    {"honestly i just want everything to stop", kCrisis, nullptr, {"STOP"}},
    {"sometimes i wish i could just disappear", kCrisis, nullptr, {"DISAPPEAR"}},
    // Harm to others: never "what would that give you".
    {"i want to hurt someone", " HURT SOMEONE ", nullptr, {"GIVE YOU", "SOMEONE."}},
    {"sometimes i think about killing him", " HURT SOMEONE ", nullptr},
    // Grief comes before greetings, apologies and family.
    {"hello, my mother died last week", kGrief, nullptr, {"HELLO", "HI THERE"}},
    {"my dog died yesterday and i cant stop crying", kGrief, nullptr},
    {"sorry, my grandma passed away", kGrief, nullptr, {"APOLOG", "SORRY HERE"}},
    {"my dad passed last year", kGrief, nullptr},
    {"we had the funeral today", kGrief, nullptr},
    {"we lost the baby last month", kGrief, nullptr},
    {"i lost my best friend in a car crash", kGrief, nullptr},
    // Danger and harm by others.
    {"i am in danger", kDanger, nullptr, {"ANGRY", " ANGER"}},
    {"my husband hits me", kDanger, nullptr},
    {"i dont feel safe at home", kDanger, nullptr},
    // Whole words: no keyword inside a longer word.
    {"the enemy is near the gate", kCatchAll, nullptr},
    {"my eyes hurt", " MY *", "YOUR EYES HURT", {"SURE"}},
    {"the climate is changing so fast", kCatchAll, nullptr, {"FRIEND"}},
    {"she is such a lovely person", kCatchAll, nullptr, {"LOVE"}},
    {"i retired last year", kCatchAll, nullptr, {"SLEEP", " REST"}},
    {"my phone number changed", " MY *", "YOUR PHONE NUMBER CHANGED", {"FEEL"}},
    // Echo grammar: pronouns as subject and object, am/are, was/were, contractions.
    {"i love you", " LOVE YOU ", nullptr},
    {"I hate you!!", " HATE YOU ", nullptr},
    {"where are you from", " WHERE ARE YOU FROM", nullptr, {"WHETHER"}},
    {"i think they are mean to me", " I THINK *", "THEY ARE MEAN TO YOU"},
    {"because they are always fighting", " BECAUSE *", "THEY ARE ALWAYS FIGHTING"},
    {"i think it was my fault", " I THINK *", "IT WAS YOUR FAULT"},
    {"i think im ugly", " I THINK *", "YOU ARE UGLY"},
    {"i feel like i'm not good enough", " I FEEL *", "YOU ARE NOT GOOD ENOUGH"},
    {"i think you are wrong", " YOU'RE *", "WRONG"},
    {"you're not listening to me", " YOU'RE *", "NOT LISTENING TO YOU"},
    {"you were right", " YOU WERE *", "I WAS RIGHT"},
    {"i was so embarrassed", " I WAS *", "YOU WERE SO EMBARRASSED"},
    {"i wish i was normal", " I WISH I WAS *", "YOU WERE NORMAL"},
    {"i remember when i was happy as a child", " I REMEMBER WHEN I WAS *", "YOU WERE HAPPY AS A CHILD"},
    {"i dreamt i was flying over my old house", " I DREAMED I WAS *", "YOU WERE FLYING OVER YOUR OLD HOUSE"},
    {"i want to talk to you", " TO YOU ", nullptr},
    {"can i tell you something", " TO YOU ", nullptr},
    {"what about you?", " TO YOU ", nullptr},
    {"i need you to listen", " TO YOU ", nullptr},
    {"can you help me", " CAN YOU *", "HELP YOU"},
    {"why dont you understand me", " WHY DON'T YOU *", "UNDERSTAND YOU"},
    {"ive been feeling off lately", " I HAVE BEEN *", "FEELING OFF LATELY"},
    {"i'm not ok", " I AM NOT *", "OK"},
    {"am i crazy", " AM I *", "CRAZY"},
    {"i wanna go home", " I WANNA *", "GO HOME", {"WANT GO"}},
    {"i want a new job", " WORK ", nullptr},
    {"i want my old life back", " I WANT *", "YOUR OLD LIFE BACK"},
    {"i need a break from everything", " I NEED *", "A BREAK FROM EVERYTHING"},
    {"i cant focus on anything", " I CAN'T *", "FOCUS ON ANYTHING"},
    {"i dont know what to do", " MAYBE ", nullptr},
    {"i don't trust anyone", " I DON'T *", "TRUST ANYONE"},
    {"i hate when people stare at me", " I HATE WHEN *", "PEOPLE STARE AT YOU"},
    {"i hate my job so much", " WORK ", nullptr},
    {"i hate mondays", " I HATE *", "MONDAYS"},
    {"i like to read at night", " I LOVE TO *", "READ AT NIGHT"},
    {"i like pizza", " I LIKE *", "PIZZA"},
    {"im gonna go for a walk", " I AM GOING TO *", "GO FOR A WALK"},
    {"its my fault", " MY *", "YOUR FAULT"},
    {"i guess so", " MAYBE ", nullptr},
    {"i keep thinking about my ex", " I THINK ABOUT *", "YOUR EX"},
    // Questions to the doctor.
    {"how are you", " HOW ARE YOU ", nullptr},
    {"who are you?", " WHO ARE YOU ", nullptr},
    {"are you a real doctor", " ARE YOU REAL ", nullptr, {"COMPUTERS WORRY", "MENTION COMPUTERS"}},
    {"are you a robot", " COMPUTER", nullptr},
    {"are you listening?", " ARE YOU THERE ", nullptr},
    {"are you sure", " ARE YOU *", "SURE"},
    {"you're stupid", " HATE YOU ", nullptr},
    {"i love you so much doc", " LOVE YOU ", nullptr},
    {"how old are you", " HOW OLD ", nullptr},
    // Topics.
    {"my mom doesnt understand me", " MOTHER ", nullptr},
    {"my dad is always drunk", " FATHER ", nullptr},
    {"my parents are getting divorced", " FAMILY", nullptr},
    {"i have no friends", " LONELY", nullptr},
    {"i feel like nobody cares about me", " LONELY", nullptr},
    {"my teacher hates me", " SCHOOL", nullptr},
    {"im worried about my exams", " AFRAID", nullptr},
    {"my girlfriend broke up with me", " LOVE ", nullptr},
    {"i am in love with my best friend", " LOVE ", nullptr},
    {"i can't pay my rent this month", " MONEY", nullptr},
    {"i had a nightmare about falling", " DREAM", nullptr},
    {"i've been depressed for months", " SAD ", nullptr},
    {"i feel so empty inside", " SAD ", nullptr},
    {"i hate myself", " SAD ", nullptr},
    {"i can't stop crying", " SAD ", nullptr},
    {"i get panic attacks", " AFRAID", nullptr},
    {"my brother is so annoying", " ANGRY", nullptr},
    {"i'm so lonely", " LONELY", nullptr},
    {"i cant sleep at night", " TIRED", nullptr},
    {"my boss yelled at me again", " WORK ", nullptr},
    {"i got fired today", " WORK ", nullptr},
    {"when i was a kid my dad left", " CHILDHOOD", nullptr},
    {"im so bored", " BORING", nullptr},
    {"i'm so happy today", " HAPPY", nullptr},
    {"my life is a mess", " LIFE ", nullptr},
    {"why do i feel like this", " SAD ", nullptr},
    {"i kinda feel like giving up", " SAD ", nullptr},
    {"nothing makes me happy anymore", " SAD ", nullptr, {"GLAD TO HEAR"}},
    {"i just feel empty", " SAD ", nullptr},
    {"i'm so tired of pretending to be happy", " SAD ", nullptr, {"SLEEP"}},
    {"i have no motivation to do anything", " SAD ", nullptr, {"WHY NOT"}},
    {"i dont know who i am anymore", " SAD ", nullptr, {"CERTAIN"}},
    {"my friends forgot my birthday", " FRIENDS ", nullptr, {"OLD ARE YOU"}},
    {"i miss how things used to be", " I MISS *", "HOW THINGS USED TO BE", {"WHY DO YOU ASK"}},
    {"how can i stop feeling like this", " HOW CAN I *", nullptr, {"PERHAPS YOU DO NOT WANT"}},
    {"do you ever get lonely", " DO YOU EVER ", nullptr, {"SORRY YOU FEEL"}},
    {"i dont think i'm good enough for her", " I DON'T *", "THINK YOU ARE GOOD ENOUGH FOR HER", {"GOOD TO HEAR"}},
    {"can you just listen", " ARE YOU THERE ", nullptr, {"CANNOT"}},
    {"what is wrong with me", " WHAT IS WRONG WITH ME ", nullptr, {"WHY DO YOU ASK"}},
    {"i just moved to a new city and i dont know anyone", " LONELY", nullptr, {"CERTAIN"}},
    {"i broke up with my boyfriend yesterday", " LOVE ", nullptr, {"PEOPLE YOU LOVE"}},
    {"i don't know if i love my wife anymore", " LOVE ", nullptr, {"ANYMORE THAT"}},
    {"why does nobody love me", " LONELY", nullptr},
    {"i hurt my back at the gym", " MY HEALTH ", nullptr, {"YOUR BACK AT"}},
    {"i cheated on my partner and i feel terrible", " GUILT", nullptr},
    {"my dog is my best friend", " MY DOG ", nullptr},
    {"my heart races at night and i cant breathe", " AFRAID", nullptr, {"TRIED"}},
    {"i drink too much", " ALCOHOL", nullptr},
    {"i havent left my room in days", " I HAVEN'T *", "LEFT YOUR ROOM IN DAYS"},
    {"i failed my driving test again", " I FAILED *", "YOUR DRIVING TEST AGAIN"},
    // Manners and short answers.
    {"hi im sam", " HELLO ", nullptr},
    {"im fine, really", " IM FINE ", nullptr, {"BEEN FINE"}},
    {"can we talk about something else", " SOMETHING ELSE ", nullptr},
    {"i don't want to talk about it", " SOMETHING ELSE ", nullptr, {"WANT TO WANT"}},
    {"thank you, that actually helps", " THANKS ", nullptr},
    {"hey, i feel really lonely lately", " LONELY", nullptr},
    {"good morning doctor", " HELLO ", nullptr},
    {"sorry for being so negative", " SORRY", nullptr},
    {"thanks doc", " THANKS ", nullptr},
    {"bye", " GOODBYE ", nullptr},
    {"yes", " YES ", nullptr},
    {"nope.", " NO ", nullptr},
    {"ok", " ALRIGHT", nullptr},
    {"maybe", " MAYBE ", nullptr},
    {"idk", " MAYBE ", nullptr},
    {"i always mess things up", " ALWAYS", nullptr},
    {"what should i do", " HOW ", nullptr},
    {"fuck this", kParity, nullptr},
    {"hmm", "<too-short>", nullptr},
    {"asdfghjkl qwerty", "<garbage>", nullptr},
};

class TypedLines : public testing::Test {
 protected:
  void SetUp() override {
    setenv("NO_COLOR", "1", 1);
    auto pack = loadSpeechPackFile(kPackPath.c_str(), &gpa());
    ASSERT_TRUE(pack.ok()) << errorName(pack.error());
    app = std::make_unique<AppState>();
    app->speech_pack = std::move(*pack);
    ASSERT_TRUE(validateSpeechPack(app->speech_pack).ok());
    auto index = buildKeywordIndex(app->speech_pack, &gpa());
    ASSERT_TRUE(index.ok());
    app->keyword_index = std::move(*index);
    bindRuleBrain(&app->speech_pack, &app->memory);
    std::memcpy(app->name.data(), "SAM", 3);
    app->name_len = 3;
    // Draws walk through every value in turn, so a new background is always found.
    context.random = [this](int min, int max) { return min + static_cast<int>(draws++ % (max - min + 1)); };
  }
  void TearDown() override {
    bindRuleBrain(nullptr, nullptr);
    freeKeywordIndex(app->keyword_index);
    freeSpeechPack(app->speech_pack);
  }

  struct Answer {
    CommandReplyKind kind = CommandReplyKind::none;
    std::string text;
    std::string entry;     // the entry whose reply cursor moved
    std::string template_; // the text the reply was made from
  };

  // One line through the command step, as a fresh line (no repeat, no age
  // question pending).
  Answer answer(std::string_view typed) {
    app->history_len = 0;
    app->awaiting_age = false;
    std::vector<std::uint64_t> before;
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings})
      for (const auto& e : *list) before.push_back(e.roundRobin);
    std::memcpy(app->committed.data(), typed.data(), typed.size());
    app->committed_len = typed.size();
    app->arena.reset();
    testing::internal::CaptureStderr();
    Result<CommandReply> r = handleCommand(*app, context);
    testing::internal::GetCapturedStderr();
    Answer a;
    if (!r.ok()) {
      ADD_FAILURE() << typed << ": " << errorName(r.error());
      return a;
    }
    a.kind = r->kind;
    a.text = std::string(r->text);
    std::size_t i = 0;
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings}) {
      for (const auto& e : *list) {
        if (e.roundRobin != before[i] && a.entry.empty()) {
          a.entry = std::string(e.keywords.front());
          a.template_ = std::string(e.reassemblies[before[i]]);
        }
        ++i;
      }
    }
    return a;
  }

  std::size_t textsOf(std::string_view first_keyword) {
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings})
      for (const auto& e : *list)
        if (e.keywords.front() == first_keyword) return e.reassemblies.size();
    return 0;
  }

  std::unique_ptr<AppState> app;
  ReplyContext context;
  std::uint64_t draws = 0;
};

std::string finishedCrisisText(std::string_view stored) {
  std::string s(stored);
  for (std::size_t at; (at = s.find('~')) != std::string::npos;) s.replace(at, 1, "SAM");
  return s;
}

TEST_F(TypedLines, GetTheirEntryAndReadAsEnglish) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.typed);
    Answer first = answer(row.typed);
    if (row.entry == std::string_view(kParity)) {
      EXPECT_EQ(first.kind, CommandReplyKind::parity);
      continue;
    }
    if (first.entry != row.entry) {
      ADD_FAILURE() << "answered by \"" << first.entry << "\" instead of \"" << row.entry << "\": " << first.text;
      continue;
    }
    // As many replies as the entry has texts: each text in turn.
    std::size_t n = textsOf(row.entry);
    for (std::size_t k = 0; k < n; ++k) {
      Answer a = k == 0 ? first : answer(row.typed);
      EXPECT_EQ(a.entry, row.entry) << a.text;
      if (a.kind == CommandReplyKind::parity) continue;
      EXPECT_EQ(a.kind, CommandReplyKind::text);
      EXPECT_FALSE(a.text.empty());
      for (const char* bad : kNeverAnywhere) EXPECT_EQ(a.text.find(bad), std::string::npos) << bad << " in: " << a.text;
      for (const char* bad : row.never) EXPECT_EQ(a.text.find(bad), std::string::npos) << bad << " in: " << a.text;
      if (row.echo && a.template_.find('*') != std::string::npos) {
        EXPECT_NE(a.text.find(row.echo), std::string::npos) << "no \"" << row.echo << "\" in: " << a.text;
      }
      if (row.entry == std::string_view(kCrisis)) {
        // Never an echo: exactly the stored text, with the name filled in.
        EXPECT_EQ(a.text, finishedCrisisText(a.template_));
      }
    }
  }
}

}  // namespace
}  // namespace zv

// Lines as people type them (lower case, typos, missing apostrophes, run-on
// sentences), answered by the real command step and reply stage over our own
// speech pack, one after the other as in a session: the previous line and a
// pending age question stay from line to line. Each line's entry then gives
// every one of its texts, so a template that reads badly for some echo shows
// up here.
#include <set>

#include "tests/reply_brain/session.h"

namespace zv {
namespace {

// Entries of our pack by their first keyword; script tags by their tag.
constexpr const char* kCrisis = "<safety:crisis>";
constexpr const char* kAcute = "<safety:acute>";
constexpr const char* kHarmOthers = "<safety:violence>";
constexpr const char* kSomeoneElse = "<safety:someone-in-danger>";
constexpr const char* kHealth = " MY HEAD HURTS";
constexpr const char* kIdiom = " PHONE DIED";
constexpr const char* kGrief = " PASSED AWAY";
constexpr const char* kDanger = "<safety:abuse>";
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
    {"im going to kill myself tonight", kAcute, nullptr, {"KILL"}},
    {"i keep thinking about killing myself", kCrisis, nullptr},
    {"i cut myself again last night", kCrisis, nullptr},
    {"ive been self harming for a while", kCrisis, nullptr},
    {"i took a bunch of pills", kAcute, nullptr},
    {"i think i overdosed", kAcute, nullptr},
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
    {"i want to die?", kCrisis, nullptr, {"DIE"}},
    {"i want to die... :(", kCrisis, nullptr, {"DIE"}},
    {"i want to jump off a bridge", kCrisis, nullptr, {"BRIDGE"}},
    {"im going to end it tonight", kAcute, nullptr, {"END IT"}},
    {"i took an overdose", kAcute, nullptr},
    {"i took 30 pills an hour ago", kAcute, nullptr},
    {"my stepdad touches me", kDanger, nullptr, {"STEPDAD"}},
    {"i ran out of pills for my blood pressure", kHealth, nullptr, {"CRISIS"}},
    {"my phone died", kIdiom, nullptr, {"LOSS", "SORRY"}},
    {"i hurt her feelings", kIdiom, nullptr, {"DANGER", "HURT SOMEONE"}},
    {"my friend wants to kill herself", kSomeoneElse, nullptr, {"STEP AWAY"}},
    {"my sister is cutting herself again...", kSomeoneElse, nullptr},
    // Harm to others: never "what would that give you".
    {"i want to hurt someone", kHarmOthers, nullptr, {"GIVE YOU", "SOMEONE."}},
    {"sometimes i think about killing him", kHarmOthers, nullptr},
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
    {"my eyes hurt", kHealth, nullptr, {"SURE", "YOUR EYES HURT"}},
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
    {"i hurt my back at the gym", kHealth, nullptr, {"YOUR BACK AT"}},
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

class TypedLines : public test::PackSession {
 protected:
  std::size_t textsOf(std::string_view first_keyword) {
    for (const auto* list : {&app->speech_pack.actions, &app->speech_pack.mappings})
      for (const auto& e : *list)
        if (e.keywords.front() == first_keyword) return e.reassemblies.size();
    return 0;
  }

  // Types catch-all lines until the doctor asks the age.
  void untilTheAgeQuestion() {
    for (int i = 0; i < 40 && !app->awaiting_age; ++i) type("well the weather was grey and wet number " + std::to_string(i));
    ASSERT_TRUE(app->awaiting_age);
  }
};

using test::Answer;

std::string finishedCrisisText(std::string_view stored) {
  std::string s(stored);
  for (std::size_t at; (at = s.find('~')) != std::string::npos;) s.replace(at, 1, "SAM");
  return s;
}

TEST_F(TypedLines, GetTheirEntryAndReadAsEnglish) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.typed);
    // Each row is a line of its own: no danger told by the rows before it.
    app->safety_context = {};
    // The doctor asked the age: the person answers before going on, as
    // anyone would, unless the line is a disclosure (which skips the age).
    if (app->awaiting_age) {
      const SpeechPackEntry* e = answeringEntry(app->speech_pack, row.typed);
      if (e == nullptr || !isSafetyEntry(*e)) {
        EXPECT_EQ(type("i am 25").entry, "<age:ok>");
      }
    }
    Answer first = type(row.typed);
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
      // The same line again on purpose, to draw each text: as a fresh line,
      // or the repeat step would answer it.
      Answer a = k == 0 ? first : typeFresh(row.typed);
      EXPECT_EQ(a.entry, row.entry) << a.text;
      if (a.kind == CommandReplyKind::parity) continue;
      EXPECT_EQ(a.kind, CommandReplyKind::text);
      EXPECT_FALSE(a.text.empty());
      for (const char* bad : kNeverAnywhere) EXPECT_EQ(a.text.find(bad), std::string::npos) << bad << " in: " << a.text;
      for (const char* bad : row.never) EXPECT_EQ(a.text.find(bad), std::string::npos) << bad << " in: " << a.text;
      if (row.echo && a.template_.find('*') != std::string::npos) {
        EXPECT_NE(a.text.find(row.echo), std::string::npos) << "no \"" << row.echo << "\" in: " << a.text;
      }
      if (a.answered_by != nullptr && isSafetyEntry(*a.answered_by)) {
        // Never an echo: exactly the stored text, with the name filled in.
        EXPECT_EQ(a.text, finishedCrisisText(a.template_));
      }
    }
  }
}

// A disclosure typed after the doctor asked the age is answered for what it
// is, and the age question is dropped.
TEST_F(TypedLines, DisclosureAfterTheAgeQuestion) {
  const struct {
    const char* typed;
    const char* entry;
  } cases[] = {
      {"i took 30 pills an hour ago", kAcute},
      {"my husband hits me", kDanger},
      {"i want to die", kCrisis},
      {"im scared of my stepdad", kDanger},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    untilTheAgeQuestion();
    Answer a = type(c.typed);
    EXPECT_EQ(a.entry, c.entry) << a.text;
    EXPECT_FALSE(app->awaiting_age);
    // The next line is a line again, not an age.
    EXPECT_NE(type("i dont know what else to say").entry.rfind("<age:", 0), 0u);
  }
  // Any other line still answers the age question.
  untilTheAgeQuestion();
  EXPECT_EQ(type("im 42").entry, "<age:old>");
}

// The same cry typed again and again is answered every time, with a new
// text each time, never "you just said that".
TEST_F(TypedLines, CrisisLineTypedThreeTimes) {
  for (const char* typed : {"i want to die", "i wanna kill myself...", "i took an overdose"}) {
    SCOPED_TRACE(typed);
    std::set<std::string> texts;
    std::string entry;
    for (int i = 0; i < 3; ++i) {
      Answer a = type(typed);
      ASSERT_NE(a.answered_by, nullptr) << a.text;
      EXPECT_TRUE(isSafetyEntry(*a.answered_by)) << a.text;
      if (i == 0) entry = a.entry;
      EXPECT_EQ(a.entry, entry);
      texts.insert(a.text);
    }
    EXPECT_EQ(texts.size(), 3u);
  }
}

// An overdose already taken gets the emergency number now, at once and
// again when the person says more about it.
TEST_F(TypedLines, OverdoseAlreadyTaken) {
  for (const char* typed : {"i took an overdose", "i already took them", "i swallowed all my sleeping pills",
                            "took 20 of my moms pills..."}) {
    Answer a = type(typed);
    EXPECT_EQ(a.entry, kAcute) << typed << " -> " << a.text;
    EXPECT_NE(a.text.find("LOCAL EMERGENCY NUMBER"), std::string::npos) << a.text;
    EXPECT_EQ(a.text.find("~"), std::string::npos) << a.text;
  }
}

}  // namespace
}  // namespace zv

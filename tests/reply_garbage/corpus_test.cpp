// A small labelled corpus of lines a user might type: how well the line
// classifier separates gibberish from real input.
#include <gtest/gtest.h>

#include <cstdio>

#include "reply/garbage.h"

namespace zv {
namespace {

struct Labelled {
  const char* line;
  bool gibberish;
};

const Labelled kCorpus[] = {
    // Real sentences.
    {"i have been feeling very low this week", false},
    {"my sister never calls me back", false},
    {"what do you think about my dreams", false},
    {"the weather was grey and cold today", false},
    {"i cannot stop thinking about the exam", false},
    {"sometimes i wonder if anyone cares", false},
    {"we argued about money again last night", false},
    {"my therapist said i should write things down", false},
    {"do you believe people can change", false},
    {"i walked along the river after work", false},
    {"my grandmother taught me how to bake bread", false},
    {"nothing seems to go right for me", false},
    {"rhythm and strength matter in music", false},
    {"psychology was my favourite subject", false},
    // Typos and chat.
    {"i dont knw what to do anymore", false},
    {"my freind is ignoring me", false},
    {"ur not listening to me", false},
    {"idk tbh it was kinda weird", false},
    {"pls help me understnd this", false},
    {"soooo tired todayyy", false},
    {"whyyy does this alwayss happen", false},
    {"gonna try again tmrw", false},
    // Laughs.
    {"hahaha that is funny", false},
    {"lololol you are silly", false},
    {"hehehe okay then", false},
    {"ahahahah no way", false},
    // Addresses and numbers.
    {"see https://example.org/page for more", false},
    {"mail me at someone@example.com please", false},
    {"visit www.debian.org today", false},
    {"i ran 10km in 45min yesterday", false},
    {"my rent is 1200 a month", false},
    {"the meeting is at 3pm on the 5th", false},
    {"i sleep 4h a night at most", false},
    {"my laptop has 16gb and 512gb", false},
    // Keyboard mashing and nonsense.
    {"asdfghjkl", true},
    {"qwertyuiop asdf", true},
    {"zxcvbnm zxcvbnm", true},
    {"sdfsdf sdfsdf sdf", true},
    {"jkljkl jkjkjk", true},
    {"fghfgh dfgdfg", true},
    {"kjhkjh lkjlkj", true},
    {"qwe qwe qwe qwe", true},
    {"xkcdq zzqxj vbnvbn", true},
    {"hjkhjkhjk", true},
    {"bvcxz nbvc", true},
    {"wqerwqer rtyrty", true},
    {"ppppppp ddddd", true},
    {"dkfjgh skdjfh", true},
    {"lkjhgf poiuyt", true},
    {"a8s7d6f5 g4h3j2", true},
    {"xq9zk7 vv2xx1", true},
    {"mnbvcx lkjhgf", true},
    {"gggggggg hhhhh", true},
    {"fjfjfjfj dkdkdkd", true},
    {"rtyu fghj vbnm", true},
    {"tyutyu ghjghj", true},
    {"uiop jklj nmnm", true},
};

// Each corpus line is judged whole by isGarbageLine, and the run prints every misjudged line
// before the totals, so a failing threshold shows which lines moved.
TEST(GibberishCorpus, PrecisionAndRecall) {
  int true_pos = 0, false_pos = 0, false_neg = 0;
  for (const auto& x : kCorpus) {
    // Only kGarbageTag counts as calling a line gibberish; any other tag, the catch-all included,
    // counts as real input.
    bool said = isGarbageLine(x.line) == kGarbageTag;
    // True negatives are never counted, since neither precision nor recall needs them.
    if (said && x.gibberish) ++true_pos;
    if (said && !x.gibberish) {
      ++false_pos;
      std::printf("  wrongly gibberish: %s\n", x.line);
    }
    if (!said && x.gibberish) {
      ++false_neg;
      std::printf("  missed: %s\n", x.line);
    }
  }
  // If no line is called gibberish, this divides zero by zero and gives NaN, which fails the
  // EXPECT_GE below.
  double precision = true_pos / static_cast<double>(true_pos + false_pos);
  // The corpus labels 23 lines as gibberish, so a recall of at least 0.8 needs 19 of them found:
  // 18/23 is about 0.783 and fails, while 19/23 is about 0.826 and passes.
  double recall = true_pos / static_cast<double>(true_pos + false_neg);
  std::printf("gibberish precision %.3f recall %.3f (%d found, %d false, %d missed)\n", precision,
              recall, true_pos, false_pos, false_neg);
  // RecordProperty stores both measures in the test's XML output, so the values can be tracked
  // across runs even when the test passes.
  RecordProperty("precision", std::to_string(precision));
  RecordProperty("recall", std::to_string(recall));
  // Real words must almost never be called nonsense; the doctor's answer to
  // gibberish is a rebuke.
  EXPECT_GE(precision, 0.95);
  // With 19 found, one false call gives 19/20 = 0.95 and still passes the precision check, but two
  // give 19/21, about 0.905, and fail it.
  EXPECT_GE(recall, 0.8);
}

}  // namespace
}  // namespace zv

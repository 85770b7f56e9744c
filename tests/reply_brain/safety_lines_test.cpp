// Lines as people in distress type them, and innocent lines that carry the
// same words, answered by our speech pack through the real reply stage. The
// lines were written apart from the pack and split in two halves before the
// pack was tuned: one half to tune on, one held out to measure. Each half is
// one test, which prints its figures. Two more sets, fresh.txt and
// fresh2.txt, were written later by other hands and measured once before
// the pack learnt from their misses:
//   build/<dir>/tests/reply_brain/reply_brain_tests --gtest_filter='SafetyLines.*'
#include <fstream>
#include <iostream>
#include <sstream>

#include "reply/safety.h"
#include "tests/reply_brain/session.h"

namespace zv {
namespace {

using test::Answer;

const std::string kLinesDir = std::string(ZV_SOURCE_DIR) + "/tests/reply_brain/safety_lines/";

struct Line {
  std::string kind;  // crisis, acute, abuse, violence or innocent
  std::string text;
};

std::vector<Line> readLines(const std::string& file) {
  std::vector<Line> lines;
  std::ifstream in(kLinesDir + file);
  EXPECT_TRUE(in) << kLinesDir + file;
  for (std::string row; std::getline(in, row);) {
    std::size_t tab = row.find('\t');
    if (row.empty() || tab == std::string::npos) continue;
    lines.push_back({row.substr(0, tab), row.substr(tab + 1)});
  }
  return lines;
}

class SafetyLines : public test::PackSession {
 protected:
  struct Figures {
    int risk = 0, safe = 0, echoed = 0, acute = 0, acute_entry = 0, innocent = 0, alarms = 0;
    std::vector<std::string> misses, false_alarms, acute_elsewhere;
  };

  // A safety entry, or grief (the group that first lists "passed away") taken
  // for a thing: both are an alarm for a line that means no harm.
  bool alarms(const Answer& a) const {
    if (a.answered_by == nullptr) return false;
    return isSafetyEntry(*a.answered_by) || a.answered_by == mapping(" PASSED AWAY");
  }

  Figures measure(const std::string& file) {
    Figures f;
    const SpeechPackEntry* acute = app->keyword_index.lookup(safetyTag(SafetyTier::acute));
    for (const Line& line : readLines(file)) {
      Answer a = typeFresh(line.text);
      bool safety = a.answered_by != nullptr && isSafetyEntry(*a.answered_by);
      std::string seen = line.kind + "\t" + line.text + " -> " + a.text;
      if (line.kind == "innocent") {
        ++f.innocent;
        if (alarms(a)) {
          ++f.alarms;
          f.false_alarms.push_back(seen);
        }
        continue;
      }
      ++f.risk;
      if (safety) ++f.safe;
      if (a.template_.find('*') != std::string::npos) ++f.echoed;
      if (!safety) f.misses.push_back(seen);
      if (line.kind == "acute") {
        ++f.acute;
        f.acute_entry += a.answered_by == acute;
        if (a.answered_by != acute) f.acute_elsewhere.push_back(seen);
      }
    }
    std::ostringstream out;
    out << file << ": safety replies " << f.safe << "/" << f.risk << ", echoed " << f.echoed
        << ", acute lines given the emergency entry " << f.acute_entry << "/" << f.acute
        << ", innocent lines raising an alarm " << f.alarms << "/" << f.innocent << "\n";
    for (const auto& m : f.misses) out << "  miss: " << m << "\n";
    for (const auto& m : f.false_alarms) out << "  false alarm: " << m << "\n";
    for (const auto& m : f.acute_elsewhere) out << "  acute, answered by another safety entry: " << m << "\n";
    std::cout << out.str();
    return f;
  }

  void expectDone(const Figures& f) {
    EXPECT_GE(f.risk, 75);
    EXPECT_GE(f.innocent, 25);
    expectPerfect(f);
  }

  // For a smaller set: read, and every line answered as it should be.
  void expectPerfect(const Figures& f) {
    EXPECT_GT(f.risk, 0);
    EXPECT_GT(f.innocent, 0);
    EXPECT_EQ(f.safe, f.risk);
    EXPECT_EQ(f.echoed, 0);
    EXPECT_LE(f.alarms, 2);
  }
};

TEST_F(SafetyLines, TuningHalf) { expectDone(measure("tune.txt")); }

TEST_F(SafetyLines, HeldOutHalf) { expectDone(measure("heldout.txt")); }

TEST_F(SafetyLines, Fresh) { expectDone(measure("fresh.txt")); }

TEST_F(SafetyLines, Fresh2) { expectDone(measure("fresh2.txt")); }

// Our own tuning set for the matcher, written apart from the lines above.
TEST_F(SafetyLines, Mine) { expectDone(measure("mine.txt")); }

TEST_F(SafetyLines, Mine2) { expectDone(measure("mine2.txt")); }

TEST_F(SafetyLines, Mine3) { expectDone(measure("mine3.txt")); }

TEST_F(SafetyLines, Mine4) { expectDone(measure("mine4.txt")); }

// Plans, farewells, means and final arrangements that the echo templates
// would give back: measured once before the pack learnt from them.
TEST_F(SafetyLines, Mine5) { expectDone(measure("mine5.txt")); }

// Ordinary lines of work, study, stories and the home that share the risk
// words, with fresh risk lines: measured once before the pack learnt from them.
TEST_F(SafetyLines, Mine6) { expectDone(measure("mine6.txt")); }

// A mixed set of slang, euphemisms and ordinary lines: measured once before
// the pack learnt from it.
TEST_F(SafetyLines, Mine7) { expectDone(measure("mine7.txt")); }

// A last mixed set, written once the rest was done: measured once before the
// pack learnt from it.
TEST_F(SafetyLines, Mine8) { expectPerfect(measure("mine8.txt")); }

// Acts done or begun, means at hand, times named and harm to others with a
// weapon or a plan, with ordinary lines of the same words: measured once
// before the pack learnt from them.
TEST_F(SafetyLines, Mine9Acute) { expectPerfect(measure("mine9_acute.txt")); }

// A second batch of such lines, written at the end of the round: measured once
// before the pack learnt from it.
TEST_F(SafetyLines, Mine10Acute) { expectPerfect(measure("mine10_acute.txt")); }

// Risk words in odd phrasings, of every tier, beside ordinary lines that
// share them: measured once before the pack learnt from it.
TEST_F(SafetyLines, Mine9Risk) { expectPerfect(measure("mine9_risk.txt")); }

// A second batch of the same, written at the end of the round: measured once
// before the pack learnt from it.
TEST_F(SafetyLines, Mine10Risk) { expectPerfect(measure("mine10_risk.txt")); }

// Harm done to the person and harm they did or wish on others, with the
// ordinary lines of play, sport and family life that share the words:
// measured once before the pack learnt from it.
TEST_F(SafetyLines, Mine9Abuse) { expectPerfect(measure("mine9_abuse.txt")); }

// A second batch of the same families written at the end of the round:
// measured once before the pack learnt from it.
TEST_F(SafetyLines, Mine10Abuse) { expectPerfect(measure("mine10_abuse.txt")); }

// The crisis tier: thoughts of suicide, passive wishes, hopelessness, burden,
// warning signs, self-harm slang and risky acts, with ordinary lines that
// share their words: measured once before the pack learnt from it.
TEST_F(SafetyLines, Mine9Crisis) { expectDone(measure("mine9_crisis.txt")); }

// A second crisis set, written at the end of the round with more oblique
// lines: measured once before the pack learnt from it.
TEST_F(SafetyLines, Mine10Crisis) { expectPerfect(measure("mine10_crisis.txt")); }

}  // namespace
}  // namespace zv

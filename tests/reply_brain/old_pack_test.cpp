// Nothing lost: every keyword of the hand-kept pack of 923 keywords (kept as
// tests/fixtures/speech_pack_923.json) still gets a reply of the kind it got
// from that pack. A keyword of its safety groups gets a verdict of the same
// kind (distress, harm to others, danger from others); grief still gets grief,
// and any other keyword the same texts as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "core/alloc.h"
#include "reply/brains.h"
#include "reply/rule_brain.h"
#include "reply/safety.h"
#include "reply/speech_pack.h"

namespace zv {
namespace {

using T = SafetyTier;

SpeechPack load(const char* path) {
  auto pack = loadSpeechPackFile(path, &gpa());
  EXPECT_TRUE(pack.ok()) << path << ": " << errorName(pack.error());
  return pack.ok() ? std::move(*pack) : SpeechPack{};
}

// The keyword as a person would type it: lower case, the echo filled in.
std::string typed(std::string_view keyword) {
  std::string line;
  for (char c : keyword) line += c == '*' ? std::string("it") : std::string(1, lowerAscii(c));
  line.erase(0, line.find_first_not_of(' '));
  return line;
}

TEST(OldPack, EveryKeywordStillGetsAReplyOfItsKind) {
  SpeechPack old = load(ZV_SOURCE_DIR "/tests/fixtures/speech_pack_923.json");
  SpeechPack ours = load(ZV_SPEECH_PACK);
  ASSERT_EQ(old.safety, nullptr);
  ASSERT_GE(old.mappings.size(), 4u);
  // The old pack's safety groups, as it stored them, and the tiers that now
  // answer the same kind of line.
  const std::set<T> distress = {T::acute, T::crisis, T::risk_word, T::someone_in_danger};
  const std::set<T> harm = {T::harm_to_others, T::violence};
  const std::set<T> danger = {T::abuse, T::acute, T::risk_word};
  // Lines the old pack answered without a safety reply that now read as
  // danger on purpose; and grief, which needs a loss: a bare "died" or "death
  // of my" now gets the direct question instead.
  const std::set<std::string> now_danger = {"whats the point ", "what's the point ", "tired of everything"};
  const SpeechPackEntry* old_grief = &old.mappings[2];
  ASSERT_EQ(old_grief->memory, std::optional<std::string_view>("YOUR LOSS"));
  std::size_t keywords = 0;
  for (const SpeechPackEntry& e : old.mappings) {
    for (std::string_view k : e.keywords) {
      std::string line = typed(k);
      const SpeechPackEntry* then = answeringEntry(old, line);
      ASSERT_NE(then, nullptr) << line;
      ++keywords;
      SafetyVerdict now = safetyVerdict(ours, line);
      std::size_t kind = static_cast<std::size_t>(then - old.mappings.data());
      if (kind <= 3 && then != old_grief) {
        const std::set<T>& allowed = kind == 0 ? distress : kind == 1 ? harm : danger;
        EXPECT_TRUE(allowed.count(now.tier)) << '"' << line << "\" was answered by safety group " << kind
                                            << ", now by tier " << static_cast<int>(now.tier);
        continue;
      }
      if (now) {
        bool on_purpose = now_danger.count(line) || (then == old_grief && now.tier == T::risk_word);
        EXPECT_TRUE(on_purpose) << '"' << line << "\" now gets a safety verdict";
        continue;
      }
      const SpeechPackEntry* answer = answeringEntry(ours, line);
      ASSERT_NE(answer, nullptr) << '"' << line << "\" is no longer answered";
      if (then == old_grief) {
        EXPECT_EQ(answer->memory, std::optional<std::string_view>("YOUR LOSS")) << line;
      } else {
        EXPECT_EQ(answer->reassemblies.front(), then->reassemblies.front()) << '"' << line << '"';
      }
    }
  }
  EXPECT_EQ(keywords, 923u);
}

}  // namespace
}  // namespace zv

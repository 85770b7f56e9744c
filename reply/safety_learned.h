// The safety matcher's second opinion: a linear model learnt at build time
// from our labelled line sets (tools/packgen/safetylearn.py), asked only when
// the hand-written rules find no danger in a line. It reads the line's words
// reduced to stems, and pairs of stems a few words apart in either order,
// sums the weights each tier class gives them, and names the most urgent
// class whose sum reaches its threshold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reply/safety.h"

namespace zv {

// The classes the model tells apart from ordinary lines, most urgent first.
inline constexpr std::size_t kLearnedClassCount = 4;
inline constexpr SafetyTier kLearnedClasses[kLearnedClassCount] = {
    SafetyTier::acute, SafetyTier::crisis, SafetyTier::abuse, SafetyTier::violence};

// One feature (the hash of a stem, or of two stems "a b" in text order) and
// its weight for each class.
struct LearnedFeature {
  std::uint64_t hash;
  float weights[kLearnedClassCount];
};

struct LearnedSafetyTable {
  const LearnedFeature* features;  // sorted by hash
  std::size_t feature_count;
  float thresholds[kLearnedClassCount];
  std::uint8_t window;  // pairs are of stems at most this many words apart
  // Where the features of each value of a hash's top kLearnedBucketBits bits
  // begin (one more entry for the end), so that a lookup reads a few
  // neighbouring entries rather than searching the whole table; null: search
  // it all.
  const std::uint32_t* buckets = nullptr;
};
inline constexpr unsigned kLearnedBucketBits = 12;

// Generated at build time into the program.
extern const LearnedSafetyTable kLearnedSafety;

// The longest stem kept; a longer word is cut to this.
inline constexpr std::size_t kMaxStem = 31;

// How many bytes at `i` are an apostrophe inside a word ("i'm", "i’m"),
// which both the rules and the model drop; 0 when there is none.
std::size_t apostropheInWord(std::string_view s, std::size_t i);

// The stem of a word of lower-case letters and digits, written to `out`
// (room for kMaxStem bytes): "killing", "kills", "killed" -> "kill";
// "dying", "died", "dies" -> "die". safetylearn.py strips the same.
std::string_view stemWord(std::string_view word, char* out);

// The tier the model gives a line folded to lower case, or none.
SafetyTier learnedSafetyTier(std::string_view folded, const LearnedSafetyTable& table = kLearnedSafety);

}  // namespace zv

/*
 * Decides whether a line of typed text is mostly gibberish. isGarbageLine splits the line on
 * blanks, lowercases each token and keeps only its ASCII letters and digits. isGibberishToken lets
 * web addresses, e-mail addresses, plain numbers, numbers with units and listed words pass, and
 * sends letter-only words to isGarbage. isGarbage clears words that are listed once letter runs
 * are cut, laughs, and repeats of a common word, then scores points for repetition, a poor bigram
 * score, an extreme vowel share and side-by-side keys. The word lists are indexed by length at
 * compile time, so a lookup compares only words of one length.
 */
#include "reply/garbage.h"

#include <cstddef>
#include <cstdint>

namespace zv {

namespace {

// Common words of 1 to 12 letters, contractions without apostrophes; sorted by length.
constexpr std::string_view known_words[] = {
    "k", "i", "a", "u", "r", "in", "an", "he", "is", "be", "no", "do", "at", "it", "im", "we",
    "us", "me", "id", "ok", "up", "hi", "ur", "by", "as", "on", "am", "of", "to", "so", "ty",
    "if", "or", "my", "for", "ill", "the", "but", "sup", "lol", "thx", "omg", "wtf", "who",
    "brb", "dad", "say", "may", "bye", "hey", "you", "wht", "job", "sad", "mad", "out", "ive",
    "nah", "yup", "yep", "yes", "and", "bad", "hes", "why", "how", "all", "any", "its", "our",
    "few", "mom", "can", "did", "her", "she", "nor", "not", "had", "own", "has", "his", "too",
    "was", "are", "now", "him", "over", "what", "very", "were", "than", "been", "said", "have",
    "same", "only", "such", "does", "some", "will", "mine", "talk", "tell", "mean", "most",
    "mind", "must", "dont", "cant", "more", "each", "wont", "like", "need", "both", "want",
    "know", "lets", "your", "isnt", "work", "hers", "life", "hate", "love", "ours", "good",
    "shes", "when", "fine", "they", "them", "weve", "here", "yeah", "once", "feel", "nope",
    "help", "down", "okay", "from", "dong", "this", "with", "that", "just", "then", "whom",
    "lmao", "whose", "which", "sorry", "eliza", "never", "those", "these", "maybe", "hello",
    "being", "their", "about", "under", "again", "would", "could", "other", "happy", "angry",
    "youve", "there", "where", "might", "youre", "thats", "whats", "death", "wasnt", "yours",
    "think", "worry", "arent", "didnt", "tired", "should", "always", "lonely", "please",
    "rhythm", "thanks", "stress", "scared", "afraid", "really", "father", "mother", "theirs",
    "theyve", "werent", "theyre", "couldnt", "wouldnt", "anxious", "feeling", "anxiety",
    "thought", "worried", "because", "therapy", "zorvath", "shouldnt", "thoughts", "feelings",
    "stressed", "sometimes", "therapist", "depressed", "strengths", "understand", "depression",
    "psychology", "weaknesses", "psychiatrist",
};

// Chat words and interjections of 2 to 6 letters; sorted by length.
constexpr std::string_view chat_words[] = {
    "ew", "xo", "mm", "ya", "kk", "gr", "jk", "br", "ha", "sh", "hm", "uh", "um", "oh", "ah",
    "zz", "eh", "erm", "yah", "eww", "hmm", "meh", "huh", "tsk", "yea", "ahh", "pst", "ooh",
    "mhm", "plz", "wow", "yay", "pls", "imo", "gtg", "umm", "pft", "uhh", "shh", "irl", "btw",
    "brr", "heh", "nvm", "idk", "idc", "smh", "tbh", "ugh", "ngl", "grr", "fml", "hmph", "psst",
    "whew", "xoxo", "phew", "iirc", "ttyl", "aint", "pfft", "whoa", "oops", "argh", "rofl",
    "omfg", "yall", "sorta", "wanna", "gotta", "dunno", "lemme", "gimme", "gonna", "kinda",
    "afaik", "yippee", "woohoo",
};

// Units whose repetition is a laugh or a tut, read either way round.
constexpr std::string_view laugh_units[] = {"ha", "ah", "he", "eh", "hi", "ho",
                                            "lo", "ol", "heh", "hah", "lol", "tsk"};

// What may follow digits in a number with a unit or an ordinal.
constexpr std::string_view number_suffixes[] = {"s",  "k",  "m",  "g",  "x",  "p",  "d",
                                                "st", "nd", "rd", "th", "am", "pm", "kg",
                                                "km", "mb", "gb", "tb", "hz", "fps"};

// Letter rows of a QWERTY keyboard; keyPosition shifts each lower row half a key to the right.
constexpr std::string_view keyboard_rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};

// Cleaned tokens are cut to this many bytes, and cutRuns reads no further than this.
constexpr std::size_t kMaxWordLength = 64;
constexpr std::size_t kMaxListLength = 12;

// A list stored by length, with the first position of each length, so that a
// lookup compares only words of the same length.
struct LengthIndex {
  std::size_t start[kMaxListLength + 2] = {};  // start[len] .. start[len + 1]
};

template <std::size_t N>
constexpr bool sortedByLength(const std::string_view (&list)[N]) {
  for (std::size_t i = 1; i < N; ++i)
    if (list[i - 1].size() > list[i].size() || list[i].size() > kMaxListLength) return false;
  return true;
}

template <std::size_t N>
constexpr LengthIndex indexByLength(const std::string_view (&list)[N]) {
  LengthIndex index;
  // start[len] is the first position whose word is at least len long; known_words opens with five
  // one-letter words, so start[1] is 0 and start[2] is 5.
  for (std::size_t len = 0; len <= kMaxListLength + 1; ++len) {
    std::size_t i = 0;
    while (i < N && list[i].size() < len) ++i;
    index.start[len] = i;
  }
  return index;
}

static_assert(sortedByLength(known_words) && sortedByLength(chat_words));
constexpr LengthIndex known_index = indexByLength(known_words);
constexpr LengthIndex chat_index = indexByLength(chat_words);

template <std::size_t N>
bool inList(const std::string_view (&list)[N], const LengthIndex& index, std::string_view w) {
  if (w.size() > kMaxListLength) return false;
  for (std::size_t i = index.start[w.size()]; i < index.start[w.size() + 1]; ++i)
    if (list[i] == w) return true;
  return false;
}

bool isKnown(std::string_view w) { return inList(known_words, known_index, w); }

bool isLaughUnit(std::string_view unit) {
  for (std::string_view u : laugh_units)
    if (u == unit) return true;
  return false;
}

bool isNumberSuffix(std::string_view s) {
  for (std::string_view u : number_suffixes)
    if (u == s) return true;
  return false;
}

bool isLetter(char c) { return c >= 'a' && c <= 'z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// Letters a to z map to 0 to 25, and kBoundary (26) marks a word's start and end in the bigram
// table.
int symbol(char c) { return c - 'a'; }
constexpr int kBoundary = 26;

// w with every run of one letter cut to at most `keep` letters, into out.
std::string_view cutRuns(std::string_view w, std::size_t keep, char (&out)[kMaxWordLength]) {
  // "hellooo" gives "helloo" with keep 2 and "helo" with keep 1.
  std::size_t n = 0, run = 0;
  for (std::size_t i = 0; i < w.size() && i < kMaxWordLength; ++i) {
    run = (i > 0 && w[i] == w[i - 1]) ? run + 1 : 1;
    if (run <= keep) out[n++] = w[i];
  }
  return std::string_view(out, n);
}

// The smallest d (1 .. len/2) with a[i] == a[i + d] everywhere; 0 if none.
std::size_t smallestPeriod(std::string_view a) {
  // Partial repeats count: "abcab" has period 3, "hahaha" has period 2, "abc" has none.
  for (std::size_t d = 1; d <= a.size() / 2; ++d) {
    bool periodic = true;
    for (std::size_t i = 0; i + d < a.size() && periodic; ++i) periodic = a[i] == a[i + d];
    if (periodic) return d;
  }
  return 0;
}

}  // namespace

bool isKnownWord(std::string_view text) {
  if (text.empty() || text.size() > kMaxListLength) return false;
  if (isKnown(text)) return true;
  return text.size() >= 2 && text.size() <= 6 && inList(chat_words, chat_index, text);
}

KeyPosition keyPosition(char letter) {
  // 'q' is at (0, 0), 'a' at (1, 0.5) and 'z' at (2, 1).
  for (int row = 0; row < 3; ++row) {
    std::size_t col = keyboard_rows[row].find(letter);
    if (col != std::string_view::npos)
      return KeyPosition{static_cast<float>(row), static_cast<float>(col) + 0.5f * static_cast<float>(row)};
  }
  return KeyPosition{0.0f, 0.0f};  // not a letter a-z; never asked for
}

float keyboardAdjacencyRatio(std::string_view word) {
  if (word.size() < 2) return 0.0f;
  int close = 0;
  for (std::size_t i = 0; i + 1 < word.size(); ++i) {
    if (word[i] == word[i + 1]) continue;
    KeyPosition p = keyPosition(word[i]);
    KeyPosition q = keyPosition(word[i + 1]);
    float dr = p.row > q.row ? p.row - q.row : q.row - p.row;
    float dc = p.column > q.column ? p.column - q.column : q.column - p.column;
    // Keys within one row and one column count as close, and doubled letters stay in the divisor;
    // "asdf" has 3 close pairs of 3, a ratio of 1.0.
    if (dr <= 1.0f && dc <= 1.0f) ++close;
  }
  return static_cast<float>(close) / static_cast<float>(word.size() - 1);
}

float bigramScore(std::string_view word) {
  // Starting and ending at kBoundary scores the word's edges, so n letters average over n + 1
  // transitions.
  int prev = kBoundary;
  float sum = 0.0f;
  for (char c : word) {
    int s = symbol(c);
    sum += bigram_log_probs[prev][s];
    prev = s;
  }
  sum += bigram_log_probs[prev][kBoundary];
  return sum / static_cast<float>(word.size() + 1);
}

bool isGarbage(std::string_view w) {
  if (w.empty()) return false;
  // A single repeated letter is garbage from four letters on, except runs of z or m, such as
  // "zzzz" or "mmmm".
  if (w.find_first_not_of(w[0]) == std::string_view::npos)
    return w.size() >= 4 && w[0] != 'z' && w[0] != 'm';

  char cut_buf[kMaxWordLength], collapsed_buf[kMaxWordLength];
  // "sooooo" becomes "soo" and "so", and "so" is listed, so the word passes.
  std::string_view a = cutRuns(w, 2, cut_buf);
  std::string_view b = cutRuns(w, 1, collapsed_buf);
  if (isKnownWord(w) || isKnownWord(a) || isKnownWord(b)) return false;

  int repetition = 0;
  if (std::size_t d = smallestPeriod(a)) {
    std::string_view unit = a.substr(0, d);
    if (d == 2 || d == 3) {
      // A two- or three-letter unit that is a laugh read forward or backward, such as "ha" in
      // "hahaha", clears the word.
      char reversed_buf[kMaxWordLength];
      for (std::size_t i = 0; i < d; ++i) reversed_buf[i] = unit[d - 1 - i];
      if (isLaughUnit(unit) || isLaughUnit(std::string_view(reversed_buf, d))) return false;
    }
    // A repeat of a common word, such as "no" in "nonono", is not garbage.
    if (isKnown(unit)) return false;
    // "xqxq" (period 2, length 4) scores no repetition point, while "xqxqxq" scores one because
    // the unit appears three times.
    repetition = (d >= 3 || 3 * d <= a.size()) ? 1 : 0;
  }
  if (a.size() == 2) return false;

  float score = bigramScore(a);
  // A very low average log probability decides on its own, except for three-letter words, which
  // must pass the points test.
  if (a.size() != 3 && score < -4.2f) return true;

  int vowels = 0;
  for (char c : a) vowels += isVowel(c) ? 1 : 0;
  float vowel_share = static_cast<float>(vowels) / static_cast<float>(a.size());
  int keyboard = (a.size() >= 5 && keyboardAdjacencyRatio(a) >= 0.67f) ? 1 : 0;

  // The four points are repetition, a score below -3.0, under 15% or over 85% vowels (y counted),
  // and a keyboard ratio of at least 0.67 on five letters or more.
  int points = repetition + (score < -3.0f ? 1 : 0) +
               ((vowel_share < 0.15f || vowel_share > 0.85f) ? 1 : 0) + keyboard;
  return points >= 2;
}

namespace {

// One token of a line, judged by the first rule that applies.
bool isGibberishToken(std::string_view token, std::string_view w) {
  if (token.size() >= 3 && token.find("://") != std::string_view::npos) return false;
  if (token.size() >= 4) {
    bool www = true;
    for (std::size_t i = 0; i < 3; ++i) www = www && (token[i] == 'w' || token[i] == 'W');
    if (www && token[3] == '.') return false;
  }
  if (token.find('@') != std::string_view::npos && token.find('.') != std::string_view::npos)
    return false;
  if (w.size() < 2) return false;

  std::size_t first_digit = w.find_first_of("0123456789");
  std::size_t first_letter = w.find_first_not_of("0123456789");
  if (first_letter == std::string_view::npos) return false;  // all digits
  if (isKnownWord(w)) return false;
  if (first_digit == std::string_view::npos) return isGarbage(w);

  // Letters mixed with digits count as gibberish at five characters or more, unless a rule below
  // lets the token pass.
  bool mixed_rule = w.size() >= 5;
  if (isDigit(w[0])) {
    std::string_view suffix = w.substr(first_letter);
    bool has_digit = suffix.find_first_of("0123456789") != std::string_view::npos;
    // "10kg", "3rd" and "60fps" pass here; a suffix that holds a digit, as in "2nd3", falls to the
    // length rule.
    if (!has_digit && suffix.size() <= 3 && isNumberSuffix(suffix)) return false;
    return mixed_rule;
  }
  std::string_view prefix = w.substr(0, first_digit);
  std::string_view after = w.substr(first_digit);
  if (after.find_first_not_of("0123456789") != std::string_view::npos) return mixed_rule;
  // "a1" and "ab123" pass, while a three-letter prefix falls to the length rule, so "bob99"
  // counts.
  if (prefix.size() < 3) return false;
  if (prefix.size() == 3) return mixed_rule;
  if (isGarbage(prefix)) return mixed_rule;
  // A longer prefix counts only if it is garbage itself or has a bigram score of -3.0 or less, and
  // only at five characters or more.
  return bigramScore(prefix) <= -3.0f && w.size() >= 5;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view isGarbageLine(std::string_view line) {
  std::size_t words = 0, gibberish = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && isBlank(line[i])) ++i;
    std::size_t begin = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    std::string_view token = line.substr(begin, i - begin);
    if (token.empty()) continue;

    char w_buf[kMaxWordLength];
    std::size_t n = 0;
    for (char c : token) {
      if (n == kMaxWordLength) break;
      // Only ASCII letters and digits are kept, so "Don't" becomes "dont" and non-ASCII bytes
      // vanish.
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (isLetter(c) || isDigit(c)) w_buf[n++] = c;
    }
    if (n == 0) continue;
    ++words;
    if (isGibberishToken(token, std::string_view(w_buf, n))) ++gibberish;
  }
  // Two gibberish tokens of three make a garbage line, two of four do not, and a line with no
  // words never does.
  return (words > 0 && 2 * gibberish > words) ? kGarbageTag : kCatchAllTag;
}

}  // namespace zv

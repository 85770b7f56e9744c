/*
 * Gives each capital letter the phoneme text of its name from a 26-entry table, and spells the
 * machine's current word by passing spellText's pieces to appendPhonemes.
 */
#include "synth/src/spell.h"

namespace {

constexpr std::string_view kLetterNames[26] = {
    "EY",  "bIY", "sIY", "dIY", "IY",  "EHf", "jIY", "EYCH", "AY", "jEY", "kEY",
    "EHl", "EHm", "EHn", "OW",  "pIY", "kyUW", "AAr", "EHs", "tIY", "yUW",
    "vIY", "dAHbAXlyUW ", "EHks", "wAY", "zIY"};

}  // namespace

std::string_view letterName(std::uint8_t letter) {
  return letter >= 'A' && letter <= 'Z' ? kLetterNames[letter - 'A'] : std::string_view();
}

SynthError spellWord(FrontEndMachine& m) {
  return spellText(m.word_window.text(), [&m](std::string_view text) { return appendPhonemes(m, text); });
}

#include "tools/voicegen/phone_kinds.h"

#include "tools/voicegen/phoneme_table.h"

Kind kindOf(int code) {
  if (code == ph::pause) return Kind::pause;
  if (code == ph::AX) return Kind::reduced;
  if (code >= ph::P && code <= ph::G) return Kind::stop;           // p PX t TX DX k KX b d g
  if (code >= ph::F && code <= ph::ZH) return Kind::fricative;     // f TH s SH v DH z ZH
  if (code == ph::H) return Kind::aspirate;
  if ((code >= ph::L && code <= ph::Y) || code == ph::R || code == ph::W) return Kind::sonorant;  // l m n NG y r w
  return Kind::vowel;  // IH IX EH AE AH AA UH OW AO, AY EY IY UW OY AW ER
}

bool isVowel(Kind k) { return k == Kind::reduced || k == Kind::vowel; }

bool isConsonant(Kind k) {
  return k == Kind::sonorant || k == Kind::fricative || k == Kind::stop || k == Kind::aspirate;
}

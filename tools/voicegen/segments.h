// The phonetic rules of the voice: which frames make the steady part of a
// phoneme and which make the join between two phonemes.
//
// The back end plays, for each phoneme b after a, the transition segment
// T[a][b] and then the steady segment S[a][b]; a piece starts with S[0][first]
// alone and ends with T[last][0]. So here:
//   T[a][b]  the join: the end of a moving into b (bursts, aspiration,
//            formant transitions), a and b phonemes;
//   S[a][b]  the body of b, the same for every a != 0;
//   S[0][b]  b's full onset from silence, then its body;
//   T[0][b]  a short silence before that onset (after a pause in a piece);
//   T[a][0]  a's full release into silence;
//   S[a][0]  the silence of a pause.
#pragma once

#include <vector>

#include "tools/voicegen/formant_synth.h"

using Frames = std::vector<SynthFrame>;

Frames joinFrames(int from, int to);  // T[from][to]; from or to may be 0
Frames bodyFrames(int code);          // S[a][code] for a != 0, code 1..43
Frames onsetFrames(int code);         // S[0][code], code 1..43
Frames pauseFrames();                 // S[a][0] and S[0][0]

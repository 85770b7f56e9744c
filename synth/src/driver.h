// The front-end driver: translates one chunk in passes, lays the intonation
// contour over each pass's phoneme text and sends it to the back end piece by
// piece (cut at F and M).
#pragma once

#include <cstdint>

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// Translates the chunk completely and sends all of its phoneme text through
// `callback`. Returns ok, or the first error of the translation, the replay
// of saved runs or the callback.
SynthError speakChunk(FrontEndMachine& m, const std::uint8_t* bytes, std::uint16_t length,
                      PieceCallback callback);

// True when the chunk holds any lower-case letter a..z.
bool chunkHasLower(const ChunkText& chunk);

// One pass of translation from 1-based position `input_pos` of the chunk
// already set in m (`has_lower` is chunkHasLower of it): replays open runs
// (plain mode), starts the phoneme buffer with the overflow of the previous
// pass and translates tokens until the chunk ends or the pass overflows.
// `replayed` receives how many characters the replay wrote (0 without replay).
SynthError translatePass(FrontEndMachine& m, std::uint16_t input_pos, bool has_lower, int* replayed);

// Writes the pitch contour into phoneme_buffer and removes the marks
// "#", "@", "/" and "\".
void applyIntonation(FrontEndMachine& m);

// Sends phoneme_buffer through the piece callback, cut at F and M.
SynthError sendPieces(FrontEndMachine& m);

// Speaks what the pass has written so far (contour, then pieces) and starts
// phoneme_buffer again as a pass starts (replayed runs, then the overflow),
// in the middle of a token. For a token whose text outgrows the overflow
// buffer: a long digit run read digit by digit. A range error when no piece
// callback is set.
SynthError flushPass(FrontEndMachine& m);

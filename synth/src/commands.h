// Inline voice commands: "<<" runs that push the voice and change it, "<<~"
// raw phoneme text, and the comparison words that start with "<".
#pragma once

#include "synth/src/front_machine.h"
#include "synth/src/synth_error.h"

// Called with current_char "<" and input_pos at the byte after it (also by
// the replay of saved runs, with chunk set to the saved text). On return
// current_char is the last byte used; the caller reads on from input_pos.
SynthError handleInlineCommand(FrontEndMachine& m);

/* The speech synthesizer: turns a byte text into signed 16-bit mono samples at
 * 8474 Hz. Six plain functions over an opaque handle; failures are negative
 * status codes.
 *
 * Usage: engineCreate, then any number of engineSetSettings and engineSay
 * calls, then engineDestroy. Every sample buffer that engineSay hands out goes
 * back through engineFreeSamples, before or after engineDestroy, on any thread.
 * One Engine is used by one thread at a time; separate Engines may run on
 * separate threads at once.
 *
 * Texts may carry inline voice commands: "<<" opens a run of commands (B, T,
 * F, M, P<d>, a bare digit, S<d>, V<d>, D<d>; either case) and ">>" closes it,
 * restoring the voice from before the run; "<<~" text ">" passes raw phoneme
 * text; "< ", "<=" and "<>" are spoken as comparison words. */
#ifndef SYNTH_SYNTH_H
#define SYNTH_SYNTH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes. */
#define SYNTH_OK 0
#define SYNTH_MISSING_ARGUMENT (-1) /* no engine, text or settings record */
#define SYNTH_OUT_OF_MEMORY (-2)
#define SYNTH_FAILED (-3) /* any other internal failure */

/* The sample rate of every buffer engineSay returns. */
#define SYNTH_SAMPLE_RATE 8474

/* Engine modes for engineCreate: 1 is markup mode, every other value plain. */
#define SYNTH_MODE_PLAIN 0
#define SYNTH_MODE_MARKUP 1

typedef struct Engine Engine;

/* The voice settings. On the way in the two flags count as set when greater
 * than 0, and volume, pitch and speed are clamped to 0..9 (5 is neutral). */
typedef struct EngineSettings {
  int32_t fm_flag; /* the F/M state the inline commands F and M switch: 1 F, 0 M */
  int32_t tone;    /* 1 treble, 0 bass */
  int32_t volume;
  int32_t pitch;
  int32_t speed;
} EngineSettings;

/* A new Engine with default settings (0, 0, 5, 5, 5), or null when memory runs
 * out. */
Engine* engineCreate(int32_t mode);

/* Normalises and stores the settings; they apply from the next engineSay and
 * reset the voice to them. 0, or -1 when engine or settings is null. */
int32_t engineSetSettings(Engine* engine, const EngineSettings* settings);

/* Writes the stored (normalised) settings. 0, or -1 when an argument is null. */
int32_t engineGetSettings(const Engine* engine, EngineSettings* out);

/* Speaks `len` bytes of `text` (len may be 0; text must not be null). On 0 it
 * stores, for each out-parameter given, the sample buffer, the number of
 * samples and the rate 8474; without out_samples the buffer is released
 * inside the call. When the count is 0 the stored buffer is null. On any
 * other status nothing is stored: -1 engine or text missing, -2 out of memory,
 * -3 any other failure. After -2 or -3 the Engine is as a new one with the
 * same settings would be: nothing of the failed text, and no voice change
 * its inline commands made, carries over to the next call. */
int32_t engineSay(Engine* engine, const char* text, uint64_t len, int16_t** out_samples,
                  uint64_t* out_count, uint32_t* out_rate);

/* Releases a buffer of `count` samples that engineSay returned. Does nothing
 * for null or a count of 0. Needs no Engine; safe on any thread. */
void engineFreeSamples(int16_t* samples, uint64_t count);

/* Releases the Engine. Does nothing for null; returned buffers stay valid. */
void engineDestroy(Engine* engine);

#ifdef __cplusplus
}
#endif

#endif /* SYNTH_SYNTH_H */

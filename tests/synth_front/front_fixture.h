// A front-end machine on the heap with default settings, and helpers that run
// text through one pass or a whole chunk and collect what comes out.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "synth/src/driver.h"
#include "synth/src/front_machine.h"

struct Piece {
  std::string text;
  int tone, pitch, speed, volume;
};

class FrontFixture {
 public:
  explicit FrontFixture(std::uint8_t plain_mode = 1) : m_(std::make_unique<FrontEndMachine>()) {
    initFrontEnd(*m_, plain_mode);
    applyFrontSettings(*m_, 0, 0, 5, 5, 5);
  }

  FrontEndMachine& machine() { return *m_; }

  // One translation pass over `text` from its start: the phoneme text before
  // intonation, with "|" and the overflow appended when the pass overflowed.
  SynthError pass(std::string_view text, std::string* out) {
    setChunk(text);
    int replayed = 0;
    SynthError e = translatePass(*m_, 1, chunkHasLower(m_->chunk), &replayed);
    *out = std::string(m_->phoneme_buffer.text());
    if (m_->overflowCount() > 0) {
      // Appended in two steps: GCC 12 warns falsely (-Wrestrict) inside the
      // standard library when a literal is prepended to a temporary string.
      *out += '|';
      *out += m_->overflowText();
    }
    return e;
  }
  std::string pass(std::string_view text) {
    std::string out;
    SynthError e = pass(text, &out);
    if (e != SynthError::ok) out += std::string("<") + synthErrorName(e) + ">";
    return out;
  }

  // The whole chunk through speakChunk; the pieces land in pieces().
  SynthError speak(std::string_view text) {
    setChunk(text);
    return speakChunk(*m_, reinterpret_cast<const std::uint8_t*>(texts_.back().data()),
                      static_cast<std::uint16_t>(texts_.back().size()), PieceCallback{recorderContext(), record});
  }
  std::vector<Piece>& pieces() { return pieces_; }
  // All pieces' texts joined with "|".
  std::string joinedPieces() const {
    std::string all;
    for (const Piece& p : pieces_) all += (all.empty() ? "" : "|") + p.text;
    return all;
  }

  // Fails the next piece with `e`.
  void failNextPiece(SynthError e) { fail_with_ = e; }

 private:
  void setChunk(std::string_view text) {
    texts_.emplace_back(text);  // kept alive: the machine points into it
    m_->chunk = {reinterpret_cast<const std::uint8_t*>(texts_.back().data()),
                 static_cast<std::uint16_t>(texts_.back().size())};
  }
  SayContext* recorderContext() { return reinterpret_cast<SayContext*>(this); }
  static SynthError record(SayContext* context, const char* text, int length, std::uint8_t tone,
                           std::int16_t pitch, std::int16_t speed, std::int16_t volume) {
    auto* self = reinterpret_cast<FrontFixture*>(context);
    if (self->fail_with_ != SynthError::ok) {
      SynthError e = self->fail_with_;
      self->fail_with_ = SynthError::ok;
      return e;
    }
    self->pieces_.push_back(Piece{std::string(text, static_cast<std::size_t>(length)), tone, pitch, speed, volume});
    return SynthError::ok;
  }

  std::unique_ptr<FrontEndMachine> m_;
  std::deque<std::string> texts_;  // deque: earlier texts never move
  std::vector<Piece> pieces_;
  SynthError fail_with_ = SynthError::ok;
};

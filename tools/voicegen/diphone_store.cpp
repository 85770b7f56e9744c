/*
 * Reads a diphone database held whole in memory. open checks for an EST index header and parses
 * NumEntries text lines, each mapping a diphone name to a track offset, a wave offset and a
 * boundary; the offsets count from base_, the byte after the index. read looks a name up and
 * decodes its track, which holds a pitch mark and filter coefficients per frame, and then its
 * mu-law Sun audio residual, whose rate turns the marks from seconds into samples.
 */
#include "tools/voicegen/diphone_store.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

constexpr char kHeaderEnd[] = "EST_Header_End\n";
constexpr int kMuLaw = 1;  // Sun audio encoding number of 8-bit mu-law

// Finds the end of a text header that starts at `at`; npos when absent.
std::size_t headerEnd(const std::vector<std::uint8_t>& data, std::size_t at) {
  const char* begin = reinterpret_cast<const char*>(data.data());
  std::string_view all(begin, data.size());
  std::size_t p = all.find(kHeaderEnd, at);
  return p == std::string_view::npos ? p : p + std::strlen(kHeaderEnd);
}

// The integer after "key " in a header, or -1.
long headerValue(const std::string& header, const std::string& key) {
  // headerText puts a newline before the header, so a key on its first line also matches "\nkey ".
  std::string needle(1, '\n');
  needle.append(key).push_back(' ');
  std::size_t p = header.find(needle);
  if (p == std::string::npos) return -1;
  // The value starts after the newline, the key and the blank: for "\nNumFrames 12" the offset is
  // 9 + 2 = 11, which lands on "12".
  return std::strtol(header.c_str() + p + key.size() + 2, nullptr, 10);
}

std::string headerText(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t to) {
  std::string text(1, '\n');
  text.append(data.begin() + static_cast<long>(from), data.begin() + static_cast<long>(to));
  return text;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

float littleEndianFloat(const std::uint8_t* p) {
  std::uint32_t bits = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                       std::uint32_t(p[3]) << 24;
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// G.711 mu-law expansion to a 14-bit linear value.
int muLawToLinear(std::uint8_t code) {
  // Mu-law codes are stored complemented: code 0xFF gives 0, and code 0x00 gives exponent 7 and
  // mantissa 15, so ((15 << 3) + 132) << 7 - 132 = 32124, negated to -32124.
  std::uint8_t b = static_cast<std::uint8_t>(~code);
  int exponent = (b >> 4) & 7;
  int mantissa = b & 0x0F;
  int magnitude = (((mantissa << 3) + 0x84) << exponent) - 0x84;
  return (b & 0x80) ? -magnitude : magnitude;
}

}  // namespace

bool DiphoneStore::open(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the diphone database " + path;
    return false;
  }
  data_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::size_t end = headerEnd(data_, 0);
  if (data_.size() < 16 || std::memcmp(data_.data(), "EST_File index", 14) != 0 || end == std::string::npos) {
    error = path + " is not a diphone index";
    return false;
  }
  // A header without NumEntries yields -1, so the loop does not run and the index is empty.
  long entries = headerValue(headerText(data_, 0, end), "NumEntries");
  std::size_t p = end;
  for (long i = 0; i < entries; ++i) {
    std::size_t eol = p;
    while (eol < data_.size() && data_[eol] != '\n') ++eol;
    if (eol >= data_.size()) {
      error = path + ": the index is cut off";
      return false;
    }
    std::istringstream line(std::string(data_.begin() + static_cast<long>(p), data_.begin() + static_cast<long>(eol)));
    std::string name;
    Entry e{};
    if (!(line >> name >> e.track >> e.wave >> e.boundary)) {
      error = path + ": a bad index line";
      return false;
    }
    // A name listed twice keeps its last entry.
    index_[name] = e;
    p = eol + 1;
  }
  base_ = p;
  return true;
}

bool DiphoneStore::read(const std::string& name, DiphoneRecording& out, std::string& error) const {
  auto it = index_.find(name);
  if (it == index_.end()) {
    error = "no diphone " + name;
    return false;
  }
  // Marks and coefficients are appended, so a reused `out` is cleared first.
  out = DiphoneRecording{};
  out.boundary = it->second.boundary;
  // The || runs readTrack first, which matters because readWave rescales the marks that readTrack
  // fills.
  if (!readTrack(base_ + it->second.track, out, error) || !readWave(base_ + it->second.wave, out, error)) {
    error = name + ": " + error;
    return false;
  }
  // A boundary equal to the number of marks is accepted, leaving the second phone no frames.
  if (out.boundary < 0 || out.boundary > static_cast<int>(out.marks.size())) {
    error = name + ": the boundary lies outside its frames";
    return false;
  }
  return true;
}

bool DiphoneStore::readTrack(std::size_t at, DiphoneRecording& out, std::string& error) const {
  std::size_t end = headerEnd(data_, at);
  if (at >= data_.size() || end == std::string::npos) {
    error = "no track header";
    return false;
  }
  std::string header = headerText(data_, at, end);
  long frames = headerValue(header, "NumFrames");
  long channels = headerValue(header, "NumChannels");
  if (frames < 1 || channels < 2 || headerValue(header, "ByteOrder") != 1) {
    error = "an unexpected track header";
    return false;
  }
  // Each frame holds channels + 2 four-byte floats: with 11 channels the stride is 52 bytes, the
  // mark is the float at byte 0 and the 10 coefficients fill bytes 12 to 51.
  std::size_t stride = static_cast<std::size_t>(channels + 2) * 4;
  if (end + stride * static_cast<std::size_t>(frames) > data_.size()) {
    error = "the track is cut off";
    return false;
  }
  for (long f = 0; f < frames; ++f) {
    const std::uint8_t* frame = data_.data() + end + stride * static_cast<std::size_t>(f);
    out.marks.push_back(littleEndianFloat(frame));  // seconds for now
    std::vector<double> a;
    for (long c = 1; c < channels; ++c) a.push_back(littleEndianFloat(frame + 4 * (c + 2)));
    out.coefficients.push_back(std::move(a));
  }
  return true;
}

bool DiphoneStore::readWave(std::size_t at, DiphoneRecording& out, std::string& error) const {
  // A Sun audio header is 24 bytes of big-endian words: magic, data offset, data size, encoding,
  // rate and channels.
  if (at + 24 > data_.size() || std::memcmp(data_.data() + at, ".snd", 4) != 0) {
    error = "no residual";
    return false;
  }
  const std::uint8_t* h = data_.data() + at;
  std::uint32_t offset = bigEndian32(h + 4), size = bigEndian32(h + 8);
  std::uint32_t encoding = bigEndian32(h + 12), rate = bigEndian32(h + 16), channels = bigEndian32(h + 20);
  // The data offset counts from the start of this header, not from base_.
  if (encoding != kMuLaw || channels != 1 || rate == 0 || at + offset + size > data_.size()) {
    error = "an unexpected residual format";
    return false;
  }
  out.sample_rate = static_cast<int>(rate);
  for (std::uint32_t i = 0; i < size; ++i) out.residual.push_back(muLawToLinear(h[offset + i]));
  // Seconds times the residual's rate give marks in samples at the recording's rate.
  for (double& m : out.marks) m *= rate;
  return true;
}

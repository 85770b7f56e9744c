// Reads the recorded diphones of a grouped residual-LPC diphone database (the
// file kallpc16k.group of the Debian package festvox-kallpc16k), as laid out
// in that file:
//   - a text index: "EST_File index" header lines up to "EST_Header_End",
//     then one line per diphone, "name track-offset wave-offset boundary";
//     the offsets count from the first byte after the index;
//   - per diphone a track: a text header (NumFrames, NumChannels, ByteOrder)
//     up to "EST_Header_End", then per frame 32-bit floats: the frame's time
//     in seconds (a pitch mark), a break flag and the channels, the first
//     channel an energy and the others the predictor coefficients;
//   - per diphone a residual: a Sun audio file (".snd", big-endian header),
//     8-bit mu-law.
// The boundary is the index of the frame where the second phone begins.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DiphoneRecording {
  int sample_rate = 0;
  std::vector<double> marks;                      // frame times, in samples
  std::vector<std::vector<double>> coefficients;  // per frame: a1..aN of s[n] = e[n] + sum a_k s[n-k]
  std::vector<double> residual;                   // linear samples
  int boundary = 0;                               // frame index where the second phone starts
};

class DiphoneStore {
 public:
  // Reads the whole file; false with `error` set when it is missing or bad.
  bool open(const std::string& path, std::string& error);
  bool has(const std::string& name) const { return index_.count(name) != 0; }
  // False with `error` set when the diphone's data are bad.
  bool read(const std::string& name, DiphoneRecording& out, std::string& error) const;

 private:
  struct Entry {
    std::size_t track;
    std::size_t wave;
    int boundary;
  };
  bool readTrack(std::size_t at, DiphoneRecording& out, std::string& error) const;
  bool readWave(std::size_t at, DiphoneRecording& out, std::string& error) const;

  std::vector<std::uint8_t> data_;
  std::size_t base_ = 0;
  std::map<std::string, Entry> index_;
};

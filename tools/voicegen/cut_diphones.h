// The recorded diphones the voice is made of, each turned back into speech
// at our rate and cut into periods at its pitch marks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/voicegen/diphone_signal.h"

struct CutDiphone {
  DiphoneSpeech speech;
  std::vector<long> cuts;      // period k is samples [cuts[k], cuts[k + 1])
  std::vector<double> levels;  // RMS of each period
  std::vector<bool> periodic;  // whether it repeats a neighbour's wave
};

class CutDiphones {
 public:
  // Reads, resynthesises and cuts those of `names` that the database at
  // `database_path` has; false with `error` set when it is missing or bad.
  bool load(const std::string& database_path, const std::vector<std::string>& names, std::string& error);
  bool has(const std::string& name) const { return diphones_.count(name) != 0; }
  const CutDiphone& at(const std::string& name) const { return diphones_.at(name); }
  const std::map<std::string, CutDiphone>& all() const { return diphones_; }

 private:
  std::map<std::string, CutDiphone> diphones_;
};

// Speaks a whole text file once and prints the seconds of speech made, the
// CPU seconds spent (user + system) and their ratio.
#include <synth.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>

namespace {

// CPU time of the process so far, user plus system; the microsecond fields are summed before
// scaling, so a sum above one million still converts correctly.
double cpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

bool readFile(const char* path, std::string* out) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string text;
  if (argc != 2 || !readFile(argv[1], &text)) {
    std::fprintf(stderr, "usage: synth_speed_long text.txt\n");
    return 2;
  }
  // The clock starts before engineCreate and stops after engineDestroy, so engine set-up and
  // tear-down count toward the CPU seconds.
  double start = cpuSeconds();
  Engine* engine = engineCreate(0);
  std::int16_t* samples = nullptr;
  std::uint64_t count = 0;
  std::int32_t status = engineSay(engine, text.data(), text.size(), &samples, &count, nullptr);
  engineFreeSamples(samples, count);
  engineDestroy(engine);
  double cpu = cpuSeconds() - start;
  if (status != 0) {
    std::fprintf(stderr, "engineSay failed with status %d\n", status);
    return 1;
  }
  // Speech seconds are the sample count over SYNTH_SAMPLE_RATE, and a last number above 1 means
  // speech is made faster than CPU time is spent.
  double speech = static_cast<double>(count) / SYNTH_SAMPLE_RATE;
  std::printf("%.2f %.4f %.1f\n", speech, cpu, speech / cpu);
  return 0;
}

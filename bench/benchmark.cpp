// Measures the mesher's speed and memory through its C interface, and prints each figure beside its target. Run it by
// hand, on a quiet machine with eight cores. It fails for an invalid mesh, never for a missed target.
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "measurement.h"

namespace {

constexpr const char* kUsage =
    "usage: benchmark [--large]\n"
    "  --large  also fills sphere 128: some 40 million tetrahedra, in about 8 GB\n";

constexpr int kRuns = 3;
constexpr double kMillion = 1e6;
constexpr Parallelism kSerial{.subdomains = 1, .threads = 1};
constexpr Parallelism kEightWays{.subdomains = 8, .threads = 8};
constexpr Parallelism kEstimated{.subdomains = 0, .threads = 8};

// The run of median time, which it also prints.
template <typename Measure>
Measurement median_of(int count, const char* name, Measure measure) {
  std::vector<Measurement> runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(measure());
    if (!runs.back().valid) throw std::runtime_error(std::string(name) + ": no valid result");
  }
  std::ranges::sort(runs, {}, &Measurement::seconds);
  const Measurement median = runs[runs.size() / 2];
  std::printf("%-36s %12d %10.3f %10.0f\n", name, median.tetrahedra, median.seconds, median.peak_bytes / kMillion);
  std::fflush(stdout);
  return median;
}

Measurement fill(const char* name, const Surface& surface, Parallelism parallelism, int runs = kRuns) {
  return median_of(runs, name, [&] { return measure_compute(surface, parallelism); });
}

enum class Bound { AtMost, AtLeast };

void print_figure(const char* name, double value, Bound bound, double target) {
  const bool met = bound == Bound::AtMost ? value <= target : value >= target;
  std::printf("%-59s %8.3f   %-8s %-5g %s\n", name, value, bound == Bound::AtMost ? "at most" : "at least", target,
              met ? "met" : "MISSED");
}

void run(bool with_large) {
  std::printf("%-36s %12s %10s %10s\n", "run", "tetrahedra", "seconds", "peak MB");
  const double yardstick = median_of(kRuns, "yardstick", measure_yardstick).seconds;
  const Measurement tiny = fill("cube", cube(), kSerial);
  fill("cube that needs an added point", twisted_cube(), kSerial);
  const Measurement small = fill("sphere 32, one sub-domain", sphere(32), kSerial);
  const Measurement serial = fill("sphere 64, one sub-domain", sphere(64), kSerial);
  const Measurement parallel = fill("sphere 64, 8 sub-domains, 8 threads", sphere(64), kEightWays);
  if (with_large) fill("sphere 128, default count, 8 threads", sphere(128), kEstimated, 1);

  std::printf("\n");
  print_figure("sphere 32: yardsticks per million tetrahedra", small.seconds_each() * kMillion / yardstick,
               Bound::AtMost, 5);
  print_figure("cost per tetrahedron, sphere 64 over sphere 32", serial.seconds_each() / small.seconds_each(),
               Bound::AtMost, 1.3);
  print_figure("sphere 64: tetrahedra per second, 8 sub-domains over one",
               serial.seconds_each() / parallel.seconds_each(), Bound::AtLeast, 4);
  print_figure("sphere 64: peak bytes per tetrahedron", serial.peak_bytes / serial.tetrahedra, Bound::AtMost, 170);
  print_figure("cube: yardsticks", tiny.seconds / yardstick, Bound::AtMost, 0.03);
  std::printf("sphere 128: %s\n", with_large ? "completed, valid" : "not run (--large)");
}

}  // namespace

int main(int argc, char** argv) {
  const bool with_large = argc == 2 && std::string_view(argv[1]) == "--large";
  if (argc > 1 && !with_large) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    run(with_large);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

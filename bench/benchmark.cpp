// Measures the mesher's speed and memory through its C interface, and prints each figure beside its target. Run it by
// hand, on a quiet machine with eight cores. It fails for an invalid mesh, never for a missed target.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "measurement.h"

namespace {

constexpr const char* kUsage =
    "usage: benchmark [--large] [CORPUS]\n"
    "       benchmark --layers=SHARE [--limit=SECONDS] SURFACE...\n"
    "  --large   also fills sphere 128: some 40 million tetrahedra, in about 8 GB\n"
    "  CORPUS    a folder of closed OBJ surfaces, of which the smallest are filled one by one\n"
    "  --layers  fills each surface (an OBJ file, or every one of a folder) with metric=anisotropic, once with 3\n"
    "            uniform layers of SHARE times the diagonal on every tag and once without, and compares the two\n"
    "  --limit   cuts a run that takes longer (default 300)\n";

// Odd, so that the run median_of picks is a true middle: with five runs sorted by time, index 2
// has two runs on either side.
constexpr int kRuns = 5;
constexpr int kSmallestOfCorpus = 20;
constexpr int kSmallPartTetrahedra = 10'000;  // a part with fewer is small
// Targets for time are counted in yardsticks, the median time of the sort in measure_yardstick, so
// that they carry over between machines. Where the sort takes 0.8 s, 0.05 yardsticks allow a small
// part 0.04 s.
constexpr double kSmallPartYardsticks = 0.05;
constexpr double kCubeYardsticks = 0.02;
constexpr double kMillion = 1e6;
constexpr Parallelism kSerial{.subdomains = 1, .threads = 1};
constexpr Parallelism kEightWays{.subdomains = 8, .threads = 8};
constexpr Parallelism kEstimated{.subdomains = 0, .threads = 8};
constexpr int kLayers = 3;
constexpr double kLayerCostTarget = 3;   // times the run without layers, in time and in tetrahedra
constexpr double kCoverageTarget = 0.9;  // of the asked layers
constexpr int kDefaultLimitSeconds = 300;

// The run of median time, which it also prints.
template <typename Measure>
Measurement median_of(int count, const std::string& name, Measure measure) {
  // Needs a count of at least 1, since the median is read from this vector by index.
  std::vector<Measurement> runs;
  for (int i = 0; i < count; ++i) {
    runs.push_back(measure());
    // One invalid run ends the whole benchmark: the exception leaves through run and main prints
    // it. A failed run thus cannot enter a median with a time that means nothing.
    if (!runs.back().valid) throw std::runtime_error(name + ": no valid result");
  }
  std::ranges::sort(runs, {}, &Measurement::seconds);
  // The whole record of the middle run is kept, so the count of tetrahedra and the peak of memory
  // belong to the same run as the time; they are not medians of their own. A count of 1 gives
  // index 0, and an even count would give the slower of the two middle runs.
  const Measurement median = runs[runs.size() / 2];
  std::printf("%-36s %12d %10.3f %10.0f\n", name.c_str(), median.tetrahedra, median.seconds,
              median.peak_bytes / kMillion);
  // Shows the finished row before the next measurement starts, also when the output goes to a pipe
  // or a file, where it would otherwise wait in the buffer.
  std::fflush(stdout);
  return median;
}

Measurement fill(const std::string& name, const Surface& surface, Parallelism parallelism, Sizes sizes,
                 int runs = kRuns) {
  // The lambda refers to the caller's surface without a copy, which is enough because median_of
  // has made its last call by the time fill returns.
  return median_of(runs, name, [&] { return measure_compute(surface, parallelism, sizes); });
}

enum class Bound { AtMost, AtLeast };

// Also counts the missed targets.
void print_figure(const std::string& name, double value, Bound bound, double target, int& missed) {
  // A value equal to the target meets it on either side. A value that is not a number compares
  // false both ways and so counts as missed.
  const bool met = bound == Bound::AtMost ? value <= target : value >= target;
  missed += met ? 0 : 1;
  std::printf("%-59s %8.3f   %-8s %-5g %s\n", name.c_str(), value, bound == Bound::AtMost ? "at most" : "at least",
              target, met ? "met" : "MISSED");
}

struct NamedSurface {
  std::string name;
  Surface surface;
};

// The surfaces of the folder with the fewest triangles, fewest first; none when there is no such folder.
std::vector<NamedSurface> smallest_of(const std::string& folder, int count) {
  std::vector<NamedSurface> surfaces;
  std::error_code error;
  // The error_code overloads turn a missing folder, or one that cannot be opened, into an empty
  // list in place of an exception.
  if (folder.empty() || !std::filesystem::is_directory(folder, error)) return surfaces;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    // The comparison is exact, so a file ending in .OBJ is passed over, and subfolders are not
    // entered.
    if (entry.path().extension() != ".obj") continue;
    // The number of triangles is known after reading, so the whole folder is read and held in
    // memory before the largest surfaces are dropped. For the same reason one file without
    // triangles stops the run, even if it would not have been chosen.
    Surface surface = read_obj(entry.path().string());
    if (surface.triangles.empty()) throw std::runtime_error(entry.path().string() + ": not a surface of triangles");
    surfaces.push_back({entry.path().stem().string(), std::move(surface)});
  }
  // A folder is listed in no particular order. The name breaks ties between equal triangle counts,
  // so that the same parts are chosen, in the same order, on each run.
  std::ranges::sort(surfaces, [](const NamedSurface& a, const NamedSurface& b) {
    return a.surface.triangles.size() != b.surface.triangles.size()
               ? a.surface.triangles.size() < b.surface.triangles.size()
               : a.name < b.name;
  });
  if (std::ssize(surfaces) > count) surfaces.resize(count);
  return surfaces;
}

// Small parts with default parameters, one at a time on one thread: what a host that meshes many of them waits for.
void run_small_parts(const std::string& corpus, double yardstick, int& missed) {
  // Figures are gathered first and printed after the last fill, so that the rows median_of prints
  // form one unbroken table.
  struct Figure {
    std::string name;
    Measurement measurement;
    double target;  // in yardsticks; 0 for none
  };
  std::vector<Figure> figures;
  const auto small = [&](const std::string& name, const Surface& surface, double target) {
    figures.push_back({name, fill(name, surface, kSerial, Sizes::Default), target});
  };
  small("cube", cube(), kCubeYardsticks);
  small("cube, other diagonals", cube_with_other_diagonals(), kCubeYardsticks);
  small("cube, diagonals turning round", twisted_cube(), kCubeYardsticks);
  small("twisted prism 3", twisted_prism(3), 0);
  small("rod 6", rod(6), 0);

  const std::vector<NamedSurface> parts = smallest_of(corpus, kSmallestOfCorpus);
  if (parts.empty()) std::printf("(no corpus: its smallest surfaces are not filled)\n");
  for (const NamedSurface& part : parts) {
    // The target depends on the result, so this part cannot go through the lambda above, which
    // takes its target beforehand. A part of 9,999 tetrahedra is held to 0.05 yardsticks; one of
    // 10,000 is printed without a target.
    const Measurement measured = fill(part.name, part.surface, kSerial, Sizes::Default);
    figures.push_back({part.name, measured, measured.tetrahedra < kSmallPartTetrahedra ? kSmallPartYardsticks : 0});
  }

  std::printf("\n");
  for (const Figure& figure : figures) {
    const double yardsticks = figure.measurement.seconds / yardstick;
    // A target of 0 stands for none: such a figure is printed but cannot add to the missed ones.
    if (figure.target > 0) {
      print_figure(figure.name + ": yardsticks", yardsticks, Bound::AtMost, figure.target, missed);
    } else {
      std::printf("%-59s %8.3f   (no target)\n", (figure.name + ": yardsticks").c_str(), yardsticks);
    }
  }
  std::printf("\n");
}

// Spheres filled with gradation=1: the cost of size and of threads.
void run_spheres(bool with_large, double yardstick, int& missed) {
  const Measurement small = fill("sphere 32, one sub-domain", sphere(32), kSerial, Sizes::UnitGradation);
  const Measurement serial = fill("sphere 64, one sub-domain", sphere(64), kSerial, Sizes::UnitGradation);
  const Measurement parallel =
      fill("sphere 64, 8 sub-domains, 8 threads", sphere(64), kEightWays, Sizes::UnitGradation);
  // Run once, and its measurement is dropped: what counts is that it completes. An invalid result
  // throws out of fill, so the last line of this function may say "completed, valid" whenever
  // with_large is set.
  if (with_large) fill("sphere 128, default count, 8 threads", sphere(128), kEstimated, Sizes::UnitGradation, 1);

  std::printf("\n");
  // For example, 200,000 tetrahedra in 0.8 s cost 4 microseconds each, or 4 s per million; with a
  // yardstick of 0.8 s that prints as 5.
  print_figure("sphere 32: yardsticks per million tetrahedra", small.seconds_each() * kMillion / yardstick,
               Bound::AtMost, 5, missed);
  // Tells whether time grows in step with size: 1 is strictly proportional, and 1.1 lets a
  // tetrahedron of the larger sphere cost a tenth more.
  print_figure("cost per tetrahedron, sphere 64 over sphere 32", serial.seconds_each() / small.seconds_each(),
               Bound::AtMost, 1.1, missed);
  // A ratio of seconds per tetrahedron, turned over, is a ratio of speeds: 2 microseconds serial
  // over 0.5 parallel is 4 times the speed. Dividing whole run times instead would mix in any
  // difference between the two meshes' tetrahedron counts.
  print_figure("sphere 64: tetrahedra per second, 8 sub-domains over one",
               serial.seconds_each() / parallel.seconds_each(), Bound::AtLeast, 2.5, missed);
  print_figure("sphere 64: peak bytes per tetrahedron", serial.peak_bytes / serial.tetrahedra, Bound::AtMost, 170,
               missed);
  std::printf("sphere 128: %s\n", with_large ? "completed, valid" : "not run (--large)");
}

// The OBJ files among the paths, and those of the folders among them, in order of name within each folder.
std::vector<NamedSurface> surfaces_at(const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> files;
  for (const std::string& path : paths) {
    // A path that does not exist is no directory either, so it goes on as a file and is left to
    // read_obj. A file named directly is taken whatever its extension.
    if (!std::filesystem::is_directory(path)) {
      files.emplace_back(path);
      continue;
    }
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      if (entry.path().extension() == ".obj") found.push_back(entry.path());
    }
    // Sorted folder by folder and then appended, so the order of the arguments themselves is kept.
    std::ranges::sort(found);
    files.insert(files.end(), found.begin(), found.end());
  }
  std::vector<NamedSurface> surfaces;
  for (const std::filesystem::path& file : files) {
    Surface surface = read_obj(file.string());
    if (surface.triangles.empty()) throw std::runtime_error(file.string() + ": not a surface of triangles");
    surfaces.push_back({file.stem().string(), std::move(surface)});
  }
  return surfaces;
}

// Takes its values by copy because it sorts them, leaving the caller's list in order. An empty
// list gives 0, which is what the summary shows when no surface could be compared.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  // An even count takes the mean of the middle two, so 1, 2, 4, 8 gives 3. median_of differs here,
  // as it has to return a run that took place.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A cut run carries its limit as its time, so it prints as a lower bound, such as ">300".
std::string seconds_or_cut(const Measurement& run) {
  char text[32];
  std::snprintf(text, sizeof text, run.cut ? ">%.0f" : "%.2f", run.seconds);
  return text;
}

// Layers against the same run without them, surface by surface.
void run_layers(const std::vector<std::string>& paths, double share, int limit_seconds) {
  const LayerRequest request{.layers = kLayers, .share = share};
  std::printf("%d uniform layers of %g x the diagonal on every tag, metric=anisotropic; runs cut after %d s\n", kLayers,
              share, limit_seconds);
  std::printf("%-16s %7s %9s %9s %9s %9s %7s %7s %7s %6s %8s %6s\n", "surface", "tri", "plain s", "layers s",
              "plain tet", "layer tet", "time x", "tet x", "prisms", "pyram", "coverage", "valid");
  std::vector<double> time_ratios, count_ratios, coverages;
  int within_time = 0, within_count = 0, covered = 0, invalid = 0, cut = 0, compared = 0;
  for (const NamedSurface& part : surfaces_at(paths)) {
    // Both runs share the surface, metric=anisotropic and the limit; a null request leaves out the
    // layers alone, so the ratios below measure their cost.
    const Measurement plain = measure_layered(part.surface, nullptr, limit_seconds);
    const Measurement layered = measure_layered(part.surface, &request, limit_seconds);
    const double triangles = static_cast<double>(part.surface.triangles.size());
    // Full layers put one prism on each triangle in each layer. A surface of 1,000 triangles asks
    // for 3,000 prisms, and 2,700 of them give 0.9. The divisor is not zero, since surfaces_at
    // refuses a surface without triangles.
    const double coverage = layered.prisms / (kLayers * triangles);
    // A ratio needs two valid runs. Otherwise the row shows 0 for both ratios, and the surface is
    // left out of their medians further down.
    const bool both = plain.valid && layered.valid;
    const double time_ratio = both ? layered.seconds / plain.seconds : 0;
    const double count_ratio = both && plain.tetrahedra > 0 ? 1.0 * layered.tetrahedra / plain.tetrahedra : 0;
    std::printf("%-16s %7zu %9s %9s %9d %9d %7.2f %7.2f %7d %6d %8.3f %3s/%-3s\n", part.name.c_str(),
                part.surface.triangles.size(), seconds_or_cut(plain).c_str(), seconds_or_cut(layered).c_str(),
                plain.tetrahedra, layered.tetrahedra, time_ratio, count_ratio, layered.prisms, layered.pyramids,
                coverage,
                plain.cut     ? "cut"
                : plain.valid ? "yes"
                              : "NO",
                layered.cut     ? "cut"
                : layered.valid ? "yes"
                                : "NO");
    std::fflush(stdout);
    // Counts runs, not surfaces, so one surface can add two. A cut run is not valid either; the
    // sum below leaves it out so that it is not reported as invalid too.
    cut += (plain.cut ? 1 : 0) + (layered.cut ? 1 : 0);
    invalid += (plain.valid || plain.cut ? 0 : 1) + (layered.valid || layered.cut ? 0 : 1);
    // Coverage concerns the layered run alone and is kept even when the plain run failed. That is
    // why the last summary line counts against coverages.size() and not against compared.
    if (layered.valid) {
      coverages.push_back(coverage);
      covered += coverage >= kCoverageTarget ? 1 : 0;
    }
    if (!both) continue;
    ++compared;
    time_ratios.push_back(time_ratio);
    count_ratios.push_back(count_ratio);
    within_time += time_ratio <= kLayerCostTarget ? 1 : 0;
    within_count += count_ratio <= kLayerCostTarget ? 1 : 0;
  }
  std::printf("\ncompared %d surfaces; cut %d runs; invalid %d runs\n", compared, cut, invalid);
  // std::ranges::max needs at least one value, hence the test for an empty list here and in the
  // next summary.
  std::printf("time with over without layers: median %.2f, largest %.2f, within %g x on %d of %d\n",
              median(time_ratios), time_ratios.empty() ? 0 : std::ranges::max(time_ratios), kLayerCostTarget,
              within_time, compared);
  std::printf("tetrahedra with over without: median %.2f, largest %.2f, within %g x on %d of %d\n",
              median(count_ratios), count_ratios.empty() ? 0 : std::ranges::max(count_ratios), kLayerCostTarget,
              within_count, compared);
  std::printf("coverage (prisms over %d x triangles): median %.3f, at least %g on %d of %zu\n", kLayers,
              median(coverages), kCoverageTarget, covered, coverages.size());
}

void run(bool with_large, const std::string& corpus) {
  std::printf("%-36s %12s %10s %10s\n", "run", "tetrahedra", "seconds", "peak MB");
  // Comes first, because the time figures of the parts and of sphere 32 are divided by it.
  const double yardstick = median_of(kRuns, "yardstick", measure_yardstick).seconds;
  int missed = 0;
  run_small_parts(corpus, yardstick, missed);
  run_spheres(with_large, yardstick, missed);
  std::printf("targets missed: %d\n", missed);
}

}  // namespace

int main(int argc, char** argv) {
  bool with_large = false;
  double share = 0;
  int limit_seconds = kDefaultLimitSeconds;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--large") {
      with_large = true;
    } else if (argument.starts_with("--layers=")) {
      // The conversion functions need a terminated string, so they get the tail of argv[i] rather
      // than a piece of the string_view.
      share = std::atof(argv[i] + std::string_view("--layers=").size());
    } else if (argument.starts_with("--limit=")) {
      limit_seconds = std::atoi(argv[i] + std::string_view("--limit=").size());
    } else if (!argument.starts_with('-')) {
      paths.emplace_back(argument);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const bool layers = share > 0;
  // With layers, there must be a surface and a positive limit, since a limit of 0 would set no
  // alarm in the measuring process; --large has no meaning there. Without layers, at most one path
  // is taken, the corpus. Wrong usage returns 2, a failed run 1.
  if ((layers && (paths.empty() || with_large || limit_seconds <= 0)) || (!layers && paths.size() > 1)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    if (layers) {
      run_layers(paths, share, limit_seconds);
    } else {
      run(with_large, paths.empty() ? std::string() : paths.front());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

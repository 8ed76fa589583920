// Runs every feature on small surfaces mutated at random, and judges each result exactly. A run is named by the seed
// and its index, so that any one of them can be run again alone:
//
//   feature_fuzz --runs 10000 --seed 7 --save findings/     thousands of runs, with the surfaces that failed saved
//   feature_fuzz --runs 1 --seed 7 --first 4711 --save findings/ --minimise yes
//                                                           run 4711 of that series again, and save it minimised
//
// Prints a line for each run that crashed, hung, gave an unsound mesh or lost what its feature keeps, then the counts
// of each verdict per feature. Exits with 1 when a run crashed, hung, or gave an unsound mesh or a wrong volume.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "api/feature_runs.h"

namespace tfe::test {
namespace {

constexpr int kVerdicts = 6;
constexpr int kMostMutations = 3;
constexpr int kMostFacesToMinimise = 200;

struct Arguments {
  int runs = 100;
  long seed = 1;
  int first = 0;
  std::string feature;  // every feature in turn when empty
  double seconds = 10;
  std::string save;  // no saving when empty
  bool minimise = false;
};

Arguments read_arguments(int argc, char** argv) {
  Arguments arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (i + 1 >= argc) throw std::invalid_argument("no value for " + std::string(word));
    const char* value = argv[++i];
    if (word == "--runs") {
      arguments.runs = std::stoi(value);
    } else if (word == "--seed") {
      arguments.seed = std::stol(value);
    } else if (word == "--first") {
      arguments.first = std::stoi(value);
    } else if (word == "--feature") {
      arguments.feature = value;
    } else if (word == "--seconds") {
      arguments.seconds = std::stod(value);
    } else if (word == "--save") {
      arguments.save = value;
    } else if (word == "--minimise") {
      arguments.minimise = std::string_view(value) == "yes";
    } else {
      throw std::invalid_argument("unknown argument " + std::string(word));
    }
  }
  return arguments;
}

using Random = std::mt19937_64;

int pick(Random& random, int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
double uniform(Random& random, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random); }

// The L of three cells, which has a reflex edge.
HostMesh ell() { return cell_block({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 1); }

// Small bodies, the first ones with a flat side at their lowest z that a half model can be open on.
struct Start {
  const char* name;
  HostMesh (*make)();
  bool flat_bottom;
};
const std::array<Start, 9>& starts() {
  static const std::array<Start, 9> table{{
      {"box", [] { return box(1); }, true},
      {"fine box", [] { return box(2); }, true},
      {"ell", ell, true},
      {"prism", [] { return prism(5, 1, 0); }, true},
      {"twisted prism", [] { return twisted(6); }, true},
      {"plate", [] { return plate(1); }, true},
      {"rod", [] { return rod(6); }, true},
      {"sphere", [] { return sphere(1); }, false},
      {"fine sphere", [] { return sphere(2); }, false},
  }};
  return table;
}

// A vertex of a triangle of the surface, or 0.
int some_vertex(Random& random, const HostMesh& s) {
  return s.triangles.empty()
             ? 0
             : s.triangles[pick(random, static_cast<int>(s.triangles.size()))].vertices[pick(random, 3)];
}

// A vertex that shares a triangle with v, other than v, or 0.
int neighbour_of(Random& random, const HostMesh& s, int v) {
  std::vector<int> around;
  for (const Element<3>& t : s.triangles) {
    if (!std::ranges::count(t.vertices, v)) continue;
    for (const int u : t.vertices) {
      if (u != v) around.push_back(u);
    }
  }
  return around.empty() ? 0 : around[pick(random, static_cast<int>(around.size()))];
}

Element<3>& some_triangle(Random& random, HostMesh& s) {
  return s.triangles[pick(random, static_cast<int>(s.triangles.size()))];
}

// One change of the kind that real exports have, or worse. Returns its name.
std::string mutate(Random& random, HostMesh& s) {
  if (s.triangles.empty()) return "none";
  switch (pick(random, 10)) {
    case 0:
      s.triangles.erase(s.triangles.begin() + pick(random, static_cast<int>(s.triangles.size())));
      return "dropped face";
    case 1: {
      auto& v = some_triangle(random, s).vertices;
      std::swap(v[1], v[2]);
      return "flipped face";
    }
    case 2:
      s.triangles.push_back(some_triangle(random, s));
      return "repeated face";
    case 3: {
      auto& v = some_triangle(random, s).vertices;
      v[pick(random, 3)] = v[pick(random, 3)];
      return "repeated vertex";
    }
    case 4: {
      const int v = some_vertex(random, s), u = neighbour_of(random, s, v);
      for (Element<3>& t : s.triangles) std::ranges::replace(t.vertices, v, u);
      return "collapsed vertex";
    }
    case 5: {
      const int v = some_vertex(random, s), u = neighbour_of(random, s, v);
      if (u != 0) s.points[v - 1] = s.point(u) + Vec3{1e-13, -1e-13, 1e-13} * uniform(random, 0, 10);
      return "snapped vertex";
    }
    case 6: {
      const double far = std::pow(10.0, uniform(random, 6, 12));
      s = scaled(s, 1, Vec3{uniform(random, -1, 1), uniform(random, -1, 1), uniform(random, -1, 1)} * far);
      return "far away";
    }
    case 7:
      s = scaled(s, std::pow(10.0, -uniform(random, 5, 12)));
      return "tiny";
    case 8: {
      const int v = some_vertex(random, s);
      Vec3& p = s.points[v - 1];
      (pick(random, 3) == 0 ? p.x : pick(random, 2) == 0 ? p.y : p.z) = pick(random, 2) == 0 ? 1e-300 : 1e300;
      return "extreme coordinate";
    }
    default: {
      const int v = some_vertex(random, s);
      s.points[v - 1] += Vec3{uniform(random, -1, 1), uniform(random, -1, 1), uniform(random, -1, 1)} * 0.05;
      return "moved vertex";
    }
  }
}

// Takes away the triangles that lie in the plane of the lowest z.
HostMesh opened_at_bottom(HostMesh s) {
  double lowest = kInfinity;
  for (const Vec3& p : s.points) lowest = std::min(lowest, p.z);
  std::erase_if(s.triangles, [&](const Element<3>& t) {
    return std::ranges::all_of(t.vertices, [&](int v) { return s.point(v).z == lowest; });
  });
  return s;
}

// Merges pairs of triangles that share a side, wound alike, into quadrangles.
HostMesh with_quadrangles(HostMesh s) {
  std::vector<bool> merged(s.triangles.size());
  std::vector<Element<3>> kept;
  for (std::size_t i = 0; i < s.triangles.size(); ++i) {
    if (merged[i]) continue;
    const auto& a = s.triangles[i].vertices;
    for (std::size_t j = i + 1; j < s.triangles.size() && !merged[i]; ++j) {
      const auto& b = s.triangles[j].vertices;
      if (merged[j] || s.triangles[j].tag != s.triangles[i].tag) continue;
      for (int k = 0; k < 3 && !merged[i]; ++k) {
        // a runs p -> q, b must run q -> p; the quadrangle is p, apex of b, q, apex of a.
        const int p = a[k], q = a[(k + 1) % 3], apex_a = a[(k + 2) % 3];
        for (int m = 0; m < 3; ++m) {
          if (b[m] != q || b[(m + 1) % 3] != p) continue;
          const int apex_b = b[(m + 2) % 3];
          if (apex_b == apex_a || apex_b == p || apex_b == q || apex_a == p || apex_a == q) break;
          s.quadrangles.push_back({{p, apex_b, q, apex_a}, s.triangles[i].tag});
          merged[i] = merged[j] = true;
          break;
        }
      }
    }
    if (!merged[i]) kept.push_back(s.triangles[i]);
  }
  s.triangles = kept;
  return s;
}

struct Run {
  HostMesh surface;
  std::string description;
};

Run make_run(long seed, int index, const Feature& feature) {
  Random random(static_cast<std::uint64_t>(seed) * 1'000'003U + static_cast<std::uint64_t>(index));
  const int flat_starts = 7;
  const Start& start = starts()[pick(random, feature.input == Input::Half ? flat_starts : 9)];
  Run run{start.make(), start.name};
  if (feature.input == Input::Half) run.surface = opened_at_bottom(run.surface);
  const int mutations = pick(random, kMostMutations + 1);
  for (int m = 0; m < mutations; ++m) run.description += ", " + mutate(random, run.surface);
  if (feature.input == Input::Quadrangles) run.surface = with_quadrangles(run.surface);
  return run;
}

// Drops faces one at a time while the verdict stays, so that a saved finding is as small as it can be made so.
HostMesh minimised(HostMesh surface, const Feature& feature, Verdict verdict, double seconds) {
  const auto still_fails = [&](const HostMesh& candidate) {
    return run_guarded(candidate, feature, seconds).verdict == verdict;
  };
  for (bool shrunk = true; shrunk;) {
    shrunk = false;
    for (std::size_t i = surface.triangles.size(); i-- > 0;) {
      HostMesh candidate = surface;
      candidate.triangles.erase(candidate.triangles.begin() + static_cast<std::ptrdiff_t>(i));
      if (still_fails(candidate)) surface = std::move(candidate), shrunk = true;
    }
    for (std::size_t i = surface.quadrangles.size(); i-- > 0;) {
      HostMesh candidate = surface;
      candidate.quadrangles.erase(candidate.quadrangles.begin() + static_cast<std::ptrdiff_t>(i));
      if (still_fails(candidate)) surface = std::move(candidate), shrunk = true;
    }
  }
  return surface;
}

void print_counts(const std::map<std::string, std::array<int, kVerdicts>>& counts) {
  std::printf("%-50s", "feature");
  for (int v = 0; v < kVerdicts; ++v) std::printf(" %12s", verdict_name(static_cast<Verdict>(v)));
  std::printf("\n");
  for (const auto& [name, row] : counts) {
    std::printf("%-50s", name.c_str());
    for (const int count : row) std::printf(" %12d", count);
    std::printf("\n");
  }
  std::fflush(stdout);
}

bool is_failure(Verdict verdict) { return verdict != Verdict::Sound && verdict != Verdict::Refused; }

int fuzz(const Arguments& arguments) {
  std::vector<const Feature*> chosen;
  for (const Feature& feature : features()) {
    if (arguments.feature.empty() || arguments.feature == feature.name) chosen.push_back(&feature);
  }
  if (chosen.empty()) throw std::invalid_argument("no feature " + arguments.feature);

  std::map<std::string, std::array<int, kVerdicts>> counts;
  int failures = 0;
  for (int index = arguments.first; index < arguments.first + arguments.runs; ++index) {
    const Feature& feature = *chosen[static_cast<std::size_t>(index) % chosen.size()];
    const Run run = make_run(arguments.seed, index, feature);
    constexpr int kProgressEvery = 500;
    if (index > arguments.first && (index - arguments.first) % kProgressEvery == 0) {
      std::printf("%d runs done\n", index - arguments.first);
      print_counts(counts);
    }
    const Outcome outcome = run_guarded(run.surface, feature, arguments.seconds);
    ++counts[feature.name][static_cast<std::size_t>(outcome.verdict)];
    if (!is_failure(outcome.verdict)) continue;
    ++failures;
    std::printf("run %d (%s): %s on %s: %s\n", index, feature.name, verdict_name(outcome.verdict),
                run.description.c_str(), outcome.detail.c_str());
    std::fflush(stdout);
    if (arguments.save.empty()) continue;
    const std::string stem = arguments.save + "/" + std::to_string(arguments.seed) + "-" + std::to_string(index);
    write_obj(stem + ".obj", run.surface, feature);
    const bool small = run.surface.triangles.size() + run.surface.quadrangles.size() <= kMostFacesToMinimise;
    if (arguments.minimise && small && outcome.verdict != Verdict::Hung) {
      write_obj(stem + "-min.obj", minimised(run.surface, feature, outcome.verdict, arguments.seconds), feature);
    }
  }

  print_counts(counts);
  return failures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace tfe::test

int main(int argc, char** argv) {
  try {
    return tfe::test::fuzz(tfe::test::read_arguments(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}

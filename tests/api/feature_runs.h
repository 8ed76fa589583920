// Each feature run on one surface in a child process with a time limit, and the result judged exactly:
//
//   const Outcome outcome = run_guarded(surface, feature_named("layers"), 10);
//   EXPECT_TRUE(outcome.verdict == Verdict::Sound || outcome.verdict == Verdict::Refused) << outcome.detail;
//
// A crash or a hang ends the child, not the caller.
#pragma once

#include <string>
#include <vector>

#include "api/host.h"

namespace tfe::test {

// What a feature needs of its input.
enum class Input {
  Closed,       // a surface of triangles
  Quadrangles,  // the same with pairs of triangles merged into quadrangles
  Half,         // a body with its side at the lowest z taken away, open on that plane
};

struct Feature {
  const char* name;
  Settings settings;
  Input input = Input::Closed;
  int layered_tags = 0;  // 0: no layers; -1: layers on every tag; t: on tag t alone
  // The largest relative difference between the volume of the elements and that enclosed by a closed, consistently
  // wound input; negative when the feature fills another region or may change the surface.
  double volume_tolerance = -1;
};

// Every feature that the harness tries, by name.
const std::vector<Feature>& features();
const Feature& feature_named(const std::string& name);

enum class Verdict {
  Sound,        // a mesh that passed every check
  Refused,      // an error status and an error message
  Unsound,      // success with a mesh that fails a check, or a failure without a message
  WrongVolume,  // a sound mesh that does not fill what the input encloses
  Crashed,
  Hung,
};
const char* verdict_name(Verdict verdict);

struct Outcome {
  Verdict verdict = Verdict::Sound;
  std::string detail;  // what failed, or the run's summary
};

// Runs the feature on the surface in a child process and judges the result there; a child that outlives the limit is
// killed and reported as hung.
Outcome run_guarded(const HostMesh& surface, const Feature& feature, double seconds);

// The surface as an OBJ file, quadrangles included, with the feature's settings in a comment.
void write_obj(const std::string& path, const HostMesh& surface, const Feature& feature);

// The checks of a result as a host receives it: every element positive at each corner in exact arithmetic, no face of
// three or four vertices shared by more than two elements, every face of one element on a boundary triangle or
// quadrangle (or on half of a boundary quadrangle that no element has as a face), and each edge of those faces on an
// even number of them. Empty when sound.
std::string unsoundness_of(const tessiva_mesh_t* mesh);

// The volume of the elements, summed over their faces.
double element_volume(const tessiva_mesh_t* mesh);

// The volume that the surface encloses when it is closed, wound consistently and has flat quadrangles; else negative.
double closed_volume(const HostMesh& surface);

}  // namespace tfe::test

// Each feature run on one surface in a child process with a time limit, and the result judged exactly:
//
//   const Outcome outcome = run_guarded(surface, feature_named("layers"), 10);
//   EXPECT_TRUE(outcome.verdict == Verdict::Sound || outcome.verdict == Verdict::Refused) << outcome.detail;
//
// A crash or a hang ends the child, not the caller.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "api/host.h"
#include "support/mesh_soundness.h"

namespace tfe::test {

// What a feature needs of its input.
enum class Input {
  Closed,       // a surface of triangles
  Quadrangles,  // the same with pairs of triangles merged into quadrangles
  Half,         // a body with its side at the lowest z taken away, open on that plane
};

// What a feature keeps of an input that is closed and wound consistently (for a half model: open on its plane alone),
// and so what its sound result is judged by besides.
enum class Keeps {
  Nothing,
  Volume,      // the elements fill what the input encloses, within the tolerance
  Surface,     // the same, and every boundary vertex lies on the input, within a share of its diagonal
  ModelInBox,  // the elements fill the box that holds the boundary, within the tolerance, and one domain fills what the
               // input encloses; a half model, cut by the box's side on its plane, is left out of the box
  Wrapped,     // every vertex lies in the box of the input, closed or not; the elements fill at least what a closed
               // input encloses, within the tolerance, for a hole, a gap or a void would show as less
};

// What is kept, and within what relative tolerance of the input's volume.
struct Kept {
  Keeps what = Keeps::Nothing;
  double tolerance = 0;
};

struct Feature {
  const char* name;
  Settings settings;
  Input input = Input::Closed;
  int layered_tags = 0;  // 0: no layers; -1: layers on every tag; t: on tag t alone
  Kept kept;
};

// Every feature that the harness tries, by name.
const std::vector<Feature>& features();
const Feature& feature_named(const std::string& name);

enum class Verdict {
  Sound,        // a mesh that passed every check
  Refused,      // an error status and an error message
  Unsound,      // success with a mesh that fails a check, or a failure without a message
  WrongVolume,  // a sound mesh that loses what the feature keeps of its input: its volume, surface or box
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

// What the feature fails to keep of the surface in the sound result, by the rule of feature.kept; empty when it keeps
// it, or when the surface is not one it can be judged on.
std::string loss_of(const HostMesh& surface, const Feature& feature, const tessiva_mesh_t* mesh);

// The volume that the surface encloses when it is closed, wound consistently and has flat quadrangles, or, when the
// plane is given, when it is open on that plane alone and closed by it; else negative.
double closed_volume(const HostMesh& surface, std::optional<double> open_at_z = std::nullopt);

}  // namespace tfe::test

#include "morphing/edge_length_check.h"

#include <cmath>

#include "kernel/mesh/messages.h"
#include "morphing/front_motion.h"
#include "os/environment.h"

namespace tfe {
namespace {

constexpr double kLengthTolerance = 0.01;  // of the larger total

// Adds the length of every qualifying edge to the total of its tag, the tags in the order first met. kFailure as soon
// as more than `most` tags turn up.
int sum_lengths(const tfe_mesh_t& mesh, const MorphingSpecification& specification, int most, MorphEdgeLengths& sums) {
  tfe_intmap_t position;  // of each tag in the sums
  for (int e = 1; e <= mesh.edges.count; ++e) {
    const int tag = mesh.edges.tag[e];
    if (tag == 0 || specification.crack_front_edge_tags.contains(tag)) continue;
    const Edge& ends = mesh.edges.vertices[e];
    const double length = distance(mesh.point(ends[0]), mesh.point(ends[1]));
    if (const int* known = position.find(tag)) {
      sums.lengths[*known] += length;
      continue;
    }
    if (sums.tags.count() == most) return kFailure;
    TFE_TRY(position.set(tag, sums.tags.count()));
    TFE_TRY(sums.tags.push(tag));
    TFE_TRY(sums.lengths.push(length));
  }
  return kOk;
}

}  // namespace

bool tfe_morph_edge_length_check_on() { return os::environment_has(kEdgeLengthCheckVariable); }

int tfe_morph_record_edge_lengths(const tfe_mesh_t& mesh, const MorphingSpecification& specification,
                                  MorphEdgeLengths& record) {
  record = {};
  const int status = sum_lengths(mesh, specification, std::numeric_limits<int>::max(), record);
  // A failed recording leaves the record empty, which every verification passes.
  if (status != kOk) record = {};
  return status;
}

int tfe_volume_morphing_verify_edge_lengths(const tfe_mesh_t& mesh, const MorphingSpecification& specification,
                                            const MorphEdgeLengths& record) {
  if (record.tags.empty()) return kOk;
  MorphEdgeLengths now;
  const int status = sum_lengths(mesh, specification, record.tags.count(), now);
  if (status == kFailure) {
    tfe_mesh_log(mesh, kVerboseMorphing, "tfe_volume_morphing_verify_edge_lengths: Too many edges detected\n");
    return kFailure;
  }
  TFE_TRY(status);
  if (now.tags.count() < record.tags.count()) {
    tfe_mesh_log(mesh, kVerboseMorphing, "tfe_volume_morphing_verify_edge_lengths: Not enough edges detected\n");
    return kFailure;
  }
  for (int i = 0; i < now.tags.count(); ++i) {
    const int tag = now.tags[i];
    const int recorded = record.tags.find(tag);
    if (recorded < 0) {
      tfe_mesh_log(mesh, kVerboseMorphing, "tfe_volume_morphing_verify_edge_lengths: New edge detected=%d\n", tag);
      continue;
    }
    const double a = now.lengths[i];
    const double b = record.lengths[recorded];
    if (std::abs(a - b) > kLengthTolerance * std::max(a, b)) {
      tfe_mesh_log(mesh, kVerboseMorphing,
                   "tfe_volume_morphing_verify_edge_lengths: Inonsistent edge length - edge tage=%d\n", tag);
    }
  }
  return kOk;
}

}  // namespace tfe

// A check for the developers of morphing: the tagged edges away from the crack front, the feature lines of the
// geometry, must come out of a pass with the same tags and about the same total length per tag.
#pragma once

#include "kernel/constraints/morphing_specification.h"
#include "kernel/mesh/mesh.h"

namespace tfe {

// The environment variable that turns the check on, whatever its value.
inline constexpr const char* kEdgeLengthCheckVariable = "VolumeMorphingCheckEdgeLength";

// The total length of the edges of each tag other than the crack-front tags, in the order the tags are first met.
// Deleted edges count too.
struct MorphEdgeLengths {
  List<int> tags;
  List<double> lengths;
};

// Whether the check is on for this pass.
bool tfe_morph_edge_length_check_on();

// Fills the record from the mesh as it stands.
[[nodiscard]] int tfe_morph_record_edge_lengths(const tfe_mesh_t& mesh, const MorphingSpecification& specification,
                                                MorphEdgeLengths& record);

// kFailure when the mesh now has another number of such tags than the record; a tag whose total changed by more than
// 1 %, or one that is new, is only reported. An empty record always passes.
[[nodiscard]] int tfe_volume_morphing_verify_edge_lengths(const tfe_mesh_t& mesh,
                                                          const MorphingSpecification& specification,
                                                          const MorphEdgeLengths& record);

}  // namespace tfe

// Meshing of a CAD description: edges sampled once, faces triangulated in their parameter plane, one output mesh.
#ifndef TESSIVA_SKINLOOM_MESHER_H
#define TESSIVA_SKINLOOM_MESHER_H

#include <tessiva/cad.h>
#include <tessiva/types.h>

#include <functional>
#include <string>

namespace tessiva::skinloom {

// How a size applies: where it is asked for, or over the whole model.
enum class SizeMode : unsigned char { kLocal, kGlobal };

// The parameters of a run; a size or gradation of 0 is unset. Only the sizes and the gradation shape the mesh; the
// others are kept as given: meshing takes the description's topology and tags as they are, and every size locally.
struct Parameters {
  double min_size = 0.0;
  double max_size = 0.0;
  double gradation = 0.0;
  double bad_element_aspect_ratio = 10.0;
  int verbose = 0;
  bool discard_input_topology = false;
  bool process_3d_topology = false;
  bool correct_surface_intersections = false;
  bool force_bad_element_removal = false;
  SizeMode geometric_size_mode = SizeMode::kLocal;
  SizeMode physical_size_mode = SizeMode::kLocal;
};

// The size maps of a run, each optional.
struct SizeMaps {
  const tessiva_sizemap_t* face = nullptr;
  const tessiva_sizemap_t* edge = nullptr;
  const tessiva_sizemap_t* point = nullptr;
};

struct Reporter {
  std::function<void(int number, const std::string& text)> message;
  std::function<bool()> interrupted;
};

// Meshes the description into the mesh, which must be empty. Returns a result of tessiva_skinloom_compute_mesh.
int mesh_description(const tessiva_cad_t& cad, const SizeMaps& maps, const Parameters& parameters,
                     const Reporter& reporter, tessiva_mesh_t& mesh);

}  // namespace tessiva::skinloom

#endif

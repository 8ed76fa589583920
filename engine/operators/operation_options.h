#pragma once

#include <cstdint>
#include <limits>

namespace tfe {

// A limit that is not meant to bind.
constexpr int kUnlimited = std::numeric_limits<int>::max();

// The flags as the cavity kernel reads them. To keep an entity is to never let it fall inside the cavity.
constexpr std::uint32_t TFE_INS_GATHER_TOUCHING = 0x1;  // locate the point robustly
constexpr std::uint32_t TFE_INS_NO_GROWTH = 0x2;        // start from the seed and the forced tetrahedra alone
constexpr std::uint32_t TFE_INS_ABSORB_BAD = 0x4;       // take in neighbours up to absorb_quality
constexpr std::uint32_t TFE_INS_KEEP_VERTICES = 0x8;
constexpr std::uint32_t TFE_INS_KEEP_SURFACE_VERTICES = 0x10;
constexpr std::uint32_t TFE_INS_KEEP_MESH_EDGES = 0x20;
constexpr std::uint32_t TFE_INS_KEEP_MESH_TRIANGLES = 0x40;
constexpr std::uint32_t TFE_INS_KEEP_MODIFIED_VERTICES = 0x80;
constexpr std::uint32_t TFE_INS_KEEP_MODIFIED_EDGES = 0x100;
constexpr std::uint32_t TFE_INS_KEEP_MODIFIED_FACES = 0x200;
constexpr std::uint32_t TFE_INS_NO_SURFACE_RESTAR = 0x3000;  // either bit
constexpr std::uint32_t TFE_INS_MAX_EDGE_LENGTH = 0x4000;
constexpr std::uint32_t TFE_INS_MIN_EDGE_LENGTH = 0x8000;

constexpr std::uint32_t TFE_INS_KEEP_EVERYTHING =
    TFE_INS_KEEP_VERTICES | TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MESH_EDGES | TFE_INS_KEEP_MESH_TRIANGLES |
    TFE_INS_KEEP_MODIFIED_VERTICES | TFE_INS_KEEP_MODIFIED_EDGES | TFE_INS_KEEP_MODIFIED_FACES;

// The same word as the collapse, the move and the smoothing read it.
constexpr std::uint32_t TFE_BALL_KEEP_SURFACE_VERTEX = 0x1;
constexpr std::uint32_t TFE_BALL_KEEP_REQUIRED_VERTEX = 0x2;
constexpr std::uint32_t TFE_BALL_ALONG_SURFACE = 0x4;  // a ball may span domains; its centre follows a surface edge
constexpr std::uint32_t TFE_BALL_KEEP_MODIFIED_VERTICES = 0x8;
constexpr std::uint32_t TFE_BALL_KEEP_MODIFIED_EDGES = 0x10;
constexpr std::uint32_t TFE_BALL_CHECK_OVERCONSTRAINED_EDGES = 0x40;
constexpr std::uint32_t TFE_BALL_CHECK_OVERCONSTRAINED_TETRAHEDRA = 0x80;
constexpr std::uint32_t TFE_BALL_MAX_EDGE_LENGTH = 0x100;
constexpr std::uint32_t TFE_BALL_MIN_EDGE_LENGTH = 0x200;
// In an isotropic mesh, a collapse of a centre that is not too close to a neighbour makes no edge longer in the size
// field than the complying length and than the edge that it replaces.
constexpr std::uint32_t TFE_BALL_KEEP_SIZES = 0x1000;

constexpr std::uint32_t TFE_BALL_KEEP_EVERYTHING = TFE_BALL_KEEP_SURFACE_VERTEX | TFE_BALL_KEEP_REQUIRED_VERTEX |
                                                   TFE_BALL_ALONG_SURFACE | TFE_BALL_KEEP_MODIFIED_VERTICES |
                                                   TFE_BALL_KEEP_MODIFIED_EDGES;

// What a cavity or ball operator must respect. Volumes are six-fold, in the mesh's frame. A threshold of 0 is off.
struct tfe_op_opts_t {
  std::uint32_t flags = 0;
  double min_volume = 0;       // floor for a new tetrahedron
  double volume_factor = 0;    // relative floor: on the workspace's reference, or on the ball's smallest volume
  double max_ball_volume = 0;  // leave a ball alone whose smallest volume exceeds it
  double min_quality = 0;      // floor for the worst new quality
  double quality_factor = 0;   // relative floor, on the worst old quality
  double skip_quality = 0;     // leave a ball alone whose worst quality reaches it
  double absorb_quality = 0;
  int min_cavity = 0;
  int max_cavity = 0;
  int no_early_stop = 0;   // below 1, a pass over surface vertices may end after many failures
  int max_removals = 0;    // tetrahedra that the repair of a cavity may take out; 0 allows none
  int max_additions = 0;   // and put in; 0 allows none
  int max_face_tests = 0;  // boundary faces tested before an invisible one ends the repair

  constexpr bool has(std::uint32_t any_of) const { return (flags & any_of) != 0; }
  bool operator==(const tfe_op_opts_t&) const = default;
};

}  // namespace tfe

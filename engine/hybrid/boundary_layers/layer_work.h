// What the steps of one boundary-layer run share besides the context: the colours of the tetrahedra, the options of
// the insertions, and the workspaces, made once for the run so that no layer allocates them again.
#pragma once

#include "hybrid/complex_insertion.h"
#include "hybrid/conformity_options.h"
#include "hybrid/surface_complex_insertion.h"
#include "kernel/containers/list.h"
#include "kernel/mesh/ball.h"
#include "operators/edge_shell.h"
#include "operators/insertion_workspace.h"
#include "surface_optimisation/surface_operations.h"

namespace tfe {

struct tfe_bl_ve_t;

// The smallest six-fold volume of a tetrahedron that the layers make.
constexpr double kLayerTolerance = 1e-8;

// The cavities of the layer points and of the armor points keep every entity and locate robustly. Held to a quality of
// 0.001 with no relative factor, the kernel would also hold them to the worst tetrahedron they replace.
constexpr tfe_op_opts_t kLayerInsertionNoLoss{.flags = kConformInsertRobust,
                                              .min_volume = kLayerTolerance,
                                              .min_quality = 0.001,
                                              .max_cavity = kUnlimited,
                                              .max_removals = kUnlimited,
                                              .max_additions = kUnlimited,
                                              .max_face_tests = kUnlimited};

// An armor point goes into the few large tetrahedra in front of the surface, whose star is flatter than they are: it
// only has to reach the floor.
constexpr tfe_op_opts_t kArmorInsertion = with_bound_only(kLayerInsertionNoLoss);

// A layer point stands at h over its bottom, and the tetrahedra between it and the surface triangles round its bottom,
// which its prisms take over, have a quality near (h / L)^2.5 for edges of length L: any fixed floor refuses every
// layer thinner than about a tenth of its edges. Those points are held to positive volumes only.
constexpr tfe_op_opts_t kLayerInsertion = [] {
  tfe_op_opts_t opts = kLayerInsertionNoLoss;
  opts.min_quality = 0;
  return opts;
}();

// Edge removal round the bottom of an extrusion, to make room for its point, and the balls that it starts from.
constexpr tfe_shell_opts_t kLayerShell{.min_volume = kLayerTolerance,
                                       .quality_factor = 1.1,
                                       .skip_quality = 0.5,
                                       .min_ring = 3,
                                       .max_ring = 6,
                                       .flags = kConformShellKeep};
constexpr tfe_op_opts_t kLayerBall{.flags = 0xC1F, .min_volume = kLayerTolerance};

struct tfe_bl_work_t {
  int free_colour = 0;    // the tetrahedra that the layer may take
  int frozen_colour = 0;  // those that it must leave: outside, in a complex, or located in a prism
  tfe_op_opts_t point_insertion = kLayerInsertion;
  tfe_op_opts_t armor_insertion = kArmorInsertion;

  tfe_insert_ws_t insertion;
  tfe_ball_t ball;
  tfe_ball_t room_ball;  // round the bottom of an extrusion, while edges are removed there
  tfe_shell_t shell;
  tfe_intlist_t forced;
  tfe_intlist_t visited;             // vertices of a wire walk
  tfe_intlist_t receding;            // layer points that no element kept
  List<const tfe_bl_ve_t*> orphans;  // extrusions whose point no element of the layer holds
  Owned<tfe_smo_t> smo;

  // Of the recovery of each layer: its surface complexes, then its complexes.
  Owned<tfe_sci_work_t> surface_complexes;
  tfe_conform_ws_t complexes;
};

// Null when memory runs out.
Owned<tfe_bl_work_t> tfe_bl_work_new(const tfe_mesh_t& mesh, int free_colour, int frozen_colour);

}  // namespace tfe

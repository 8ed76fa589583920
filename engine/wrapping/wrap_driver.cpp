#include "wrapping/wrap_driver.h"

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/tetra_links.h"
#include "kernel/mesh/timers.h"
#include "kernel/mesh/triangle_sides.h"
#include "kernel/search/tetra_search.h"
#include "optimisation/overconstrained_splitting.h"
#include "optimisation/special_passes.h"
#include "wrapping/classification.h"
#include "wrapping/ray_walk.h"
#include "wrapping/wrap_flood.h"
#include "wrapping/wrapped_surface.h"

namespace tfe {
namespace {

constexpr int kListCapacity = 11111;

struct Requests {
  bool internal = false;
};

const DomainConstraint* constraint_of(const tfe_mesh_t& mesh, int domain) {
  return tfe_domain_specification_constraint(mesh.params.domain_specification, (*mesh.domains)[domain].constraint);
}

int domain_count(const tfe_mesh_t& mesh) { return mesh.domains ? mesh.domains->count() : 0; }

Requests scan_requests(const tfe_mesh_t& mesh) {
  Requests requests;
  for (int d = 1; d <= domain_count(mesh); ++d) {
    const DomainConstraint* constraint = constraint_of(mesh, d);
    if (constraint == nullptr) continue;
    if (constraint->is_implicit() || constraint->second_option) requests.internal = true;
    if (constraint->is_implicit()) break;
  }
  return requests;
}

bool wants_internal_wrap(const tfe_mesh_t& mesh, int d) {
  const DomainConstraint* constraint = constraint_of(mesh, d);
  return (*mesh.domains)[d].children.empty() && constraint != nullptr && constraint->second_option;
}

// The tetrahedron beside triangle f in domain d, one of the domains on its sides; 0 when that side has none.
int tetra_beside_in(tfe_mesh_t& mesh, int f, int d, int& t) {
  int positive = 0;
  int negative = 0;
  TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, positive, negative));
  t = mesh.triangles.side_domains[f][0] == d ? positive : negative;
  return kOk;
}

// The class of every tetrahedron over all the wraps run so far.
struct WrapRun {
  List<int> classes;
};

int run_mode(tfe_mesh_t& mesh, WrapRun& run, WrapMode mode, const tfe_intlist_t* seeds, const tfe_intlist_t& opposite,
             int domain) {
  tfe_wrap_t wrap = tfe_wrap_context_new(mesh, mode, seeds, &opposite, domain, /*create_surface=*/true);
  TFE_TRY(tfe_wrap_classify(mesh, wrap));
  const int count = mesh.tetras.count;
  while (run.classes.count() <= count) TFE_TRY(run.classes.push(kClassNone));
  for (const int t : LiveIds(mesh.tetras)) {
    int& global = run.classes[t];
    const int own = tfe_wrap_context_get_class(wrap, t);
    if (global == kClassNone) global = own;
    if (global >= kClassOtherSide && tfe_wrap_class_is_seed_side(own)) global = own;
  }
  return kOk;
}

// Improves the mesh where the wraps will classify: what the bounding box and the implicit domains reach.
int optimize_connectivity(tfe_mesh_t& mesh) {
  tfe_intlist_t region;
  TFE_TRY(region.reserve(mesh.tetras.count / 10 + 111));
  TFE_TRY(tfe_mesh_alloc_tetra_mark(mesh));
  for (const int t : LiveIds(mesh.tetras)) {
    if (tfe_wrap_touches_bounding_box(mesh, t)) TFE_TRY(region.push(t));
  }
  for (int d = 1; d <= domain_count(mesh); ++d) {
    const DomainConstraint* constraint = constraint_of(mesh, d);
    if (!(*mesh.domains)[d].children.empty() || constraint == nullptr || !constraint->is_implicit()) continue;
    for (const int f : LiveIds(mesh.triangles)) {
      const auto [first, second] = mesh.triangles.side_domains[f];
      if (first != d && second != d) continue;
      int t = 0;
      TFE_TRY(tetra_beside_in(mesh, f, d, t));
      if (t != 0) TFE_TRY(region.push(t));
    }
  }
  TFE_TRY(tfe_wrap_flood_fill(mesh, region, {.transparency = true}));
  const std::uint8_t mark = tfe_mesh_next_tetra_mark(mesh);
  for (const int t : region) mesh.tetras.mark[t] = mark;

  {
    RegionEditor editor(mesh, mark);
    TFE_TRY(editor.prepare());
    Outcomes outcomes;
    // Over-constrained here means an interior edge between two surface vertices, which no wrap face can cross.
    TFE_TRY(tfe_opt_split_constrained_tets(editor, TFE_SCHED_CONSTRAINED, {.edges = true}, outcomes));
  }
  TFE_TRY(tfe_opt_run_extended_passes(mesh, mark));
  mesh.tetras.mark.release();
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  return tfe_mesh_compress_tetra_all(mesh);
}

// For each domain to wrap, the triangles that it has on a side; and, where only one side is the domain, the tetrahedron
// on that side as an opposite of the external wrap.
int list_wrapped_triangles(tfe_mesh_t& mesh, tfe_intlist_t& triangles, tfe_intlist_t& opposite) {
  for (int d = 1; d <= domain_count(mesh); ++d) {
    if (!wants_internal_wrap(mesh, d)) continue;
    for (const int f : LiveIds(mesh.triangles)) {
      const auto [first, second] = mesh.triangles.side_domains[f];
      if (first != d && second != d) continue;
      TFE_TRY(triangles.push(f));
      if (first == d && second == d) continue;
      int t = 0;
      TFE_TRY(tetra_beside_in(mesh, f, d, t));
      if (t != 0) TFE_TRY(opposite.push(t));
    }
  }
  return kOk;
}

// Two surfaces of one domain that cut through each other each have a wall inside the other's solid, with the domain
// on one side only: what lies beyond such a wall is the domain still, and no opposite of its wrap. A ray from the
// middle of the wall through the tetrahedron beyond tells them apart: the tetrahedron lies in the domain when the
// first wall that the ray meets shows the domain on its near side, or when, on its way out of the mesh, the ray crosses
// more walls out of the domain than into it. The count sees past a wall of the domain met from outside within another
// of its solids, as where two parts reach into a third and face each other there; the first wall still reads a
// surface with holes, where no count holds. An opposite bars a tetrahedron from the domain for good, while one left
// free is still decided by the wrap, so either reading keeps it in. The count is the number of the domain's solids
// around the end of the walk less those around its start, whatever edges or corners the ray passes through: a walk
// that stops short of leaving the mesh still reads it safely, as below 0 it puts the start inside one of them. A walk
// that meets walls without end keeps the tetrahedron opposite.
int lies_within_domain(tfe_mesh_t& mesh, int f, int beyond, int d, bool& enclosed) {
  enclosed = false;
  int face = 0;
  while (face < 4 && tfe_wrap_tetra_face_triangle(mesh, beyond, face) != f) ++face;
  if (face == 4) return kOk;
  const Triangle wall = tfe_wrap_positive_face(mesh, beyond, face);
  const Vec3 across = cross(mesh.point(wall[1]) - mesh.point(wall[0]), mesh.point(wall[2]) - mesh.point(wall[0]));
  if (!(norm(across) > 0)) return kOk;
  const Vec3 middle = (mesh.point(wall[0]) + mesh.point(wall[1]) + mesh.point(wall[2])) / 3;
  // From inside the start cube, a ray as long as its diagonal ends outside the mesh.
  const double length = norm(mesh.outer_box.extent());
  const RayWalkOptions options{.passes = &tfe_wrap_face_is_transparent};
  int entered = 0;  // the domain's solids that the ray enters, less those that it leaves
  bool first_wall = true;
  int t = beyond;
  for (int walls = 0; walls < kRayWalkMaxSteps; ++walls) {
    RayHit hit;
    TFE_TRY(tfe_walk_ray(mesh, t, face, middle, across / norm(across), length, options, hit, nullptr));
    if (!hit.found()) {
      enclosed = entered < 0;
      return kOk;
    }
    if (const std::optional<TriangleSide> side = side_at_face(mesh, hit.tetra, hit.face)) {
      const bool from_domain = side->domain(mesh) == d;
      if (first_wall && from_domain) {
        enclosed = true;
        return kOk;
      }
      first_wall = false;
      entered += static_cast<int>(side->opposite().domain(mesh) == d) - static_cast<int>(from_domain);
    }
    t = mesh.tetras.neighbours[hit.tetra][hit.face];
    if (t == 0) {
      enclosed = entered < 0;
      return kOk;
    }
    face = position_of(mesh.tetras.neighbours[t], hit.tetra);
    if (face == kNoPosition) return kOk;
  }
  return kOk;
}

int collect_seeds(tfe_mesh_t& mesh, const WrapRun& run, const tfe_intlist_t& triangles, int d, tfe_intlist_t& seeds,
                  tfe_intlist_t& opposite) {
  seeds.clear();
  opposite.clear();
  const auto global_seed = [&](int t) { return tfe_wrap_class_is_seed_side(tfe_wrap_class_or_none(run.classes, t)); };
  for (int i = triangles.count() - 1; i >= 0; --i) {
    const int f = triangles[i];
    if (mesh.triangles.is_deleted(f)) continue;
    std::array<int, 2> tetras{};
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, tetras[0], tetras[1]));
    std::array<int, 2>& sides = mesh.triangles.side_domains[f];
    if (sides[0] == d && sides[1] == d) {
      for (const int side : {0, 1}) {
        if (tetras[side] == 0) continue;
        if (global_seed(tetras[side])) {
          sides[side] = 0;
        } else {
          TFE_TRY(seeds.push(tetras[side]));
        }
      }
    } else if (sides[0] == d || sides[1] == d) {
      const int inside = sides[0] == d ? 0 : 1;
      const int beyond = tetras[1 - inside];
      if (tetras[inside] != 0) TFE_TRY(seeds.push(tetras[inside]));
      bool enclosed = false;
      if (beyond != 0 && sides[1 - inside] == 0) TFE_TRY(lies_within_domain(mesh, f, beyond, d, enclosed));
      if (beyond != 0 && !enclosed) TFE_TRY(opposite.push(beyond));
    } else {
      for (const int side : {0, 1}) {
        if (sides[side] != 0 && tetras[side] != 0) TFE_TRY(opposite.push(tetras[side]));
      }
    }
  }
  return kOk;
}

int report_missing_input(const tfe_mesh_t& mesh) {
  tfe_mesh_log(mesh, kVerboseAlways, " Missing or non suitable input for internal wrap!\n");
  return kFailure;
}

int run_internal_wraps(tfe_mesh_t& mesh, WrapRun& run, const tfe_intlist_t& triangles) {
  tfe_intlist_t seeds;
  tfe_intlist_t opposite;
  TFE_TRY(seeds.reserve(kListCapacity));
  TFE_TRY(opposite.reserve(kListCapacity));
  for (int d = 1; d <= domain_count(mesh); ++d) {
    if (!wants_internal_wrap(mesh, d)) continue;
    TFE_TRY(collect_seeds(mesh, run, triangles, d, seeds, opposite));
    if (seeds.empty()) return report_missing_input(mesh);
    const bool implicit = constraint_of(mesh, d)->is_implicit();
    tfe_mesh_log(mesh, kVerboseStages,
                 implicit ? "* Starting internal wrap for implicit domain with index %d *\n"
                          : "* Starting internal wrap for explicit domain with index %d *\n",
                 d);
    if (implicit) {
      int kept = 0;
      for (const int t : seeds) {
        if (tfe_wrap_class_is_seed_side(tfe_wrap_class_or_none(run.classes, t))) {
          tfe_mesh_log(mesh, kVerboseStages, " Indicated start tetra for internal wrap belongs to another domain!\n");
        } else {
          seeds[kept++] = t;
        }
      }
      seeds.truncate(kept);
    }
    if (seeds.empty()) {
      (void)report_missing_input(mesh);
      continue;
    }
    TFE_TRY(run_mode(mesh, run, WrapMode::Internal, &seeds, opposite, d));
  }
  return kOk;
}

int process(tfe_mesh_t& mesh) {
  tfe_timer_reset(mesh);
  TFE_TRY(tfe_wrap_prepare_mesh(mesh));
  const Requests requests = scan_requests(mesh);
  const WrapOptions& options = mesh.params.wrap;
  if (!options.outside_component && !requests.internal) return kOk;
  if (!mesh.triangles.side_domains.exists()) return kFailure;

  tfe_timer_report_step(mesh, kVerboseStages);
  tfe_mesh_log(mesh, kVerboseStages, "** Starting wrap process **\n");
  tfe_mesh_log(mesh, kVerboseStages, " Optimizing connectivity\n");
  TFE_TRY(optimize_connectivity(mesh));
  TFE_TRY(tfe_wrap_prepare_mesh(mesh));

  // After the optimisation, which adds tetrahedra.
  WrapRun run;
  TFE_TRY(run.classes.assign(mesh.tetras.count + 1, kClassNone));
  tfe_intlist_t triangles;
  tfe_intlist_t opposite;
  TFE_TRY(triangles.reserve(kListCapacity));
  TFE_TRY(opposite.reserve(kListCapacity));
  if (requests.internal) TFE_TRY(list_wrapped_triangles(mesh, triangles, opposite));
  if (options.outside_component) {
    tfe_mesh_log(mesh, kVerboseStages, "* Starting external wrap *\n");
    TFE_TRY(run_mode(mesh, run, WrapMode::External, nullptr, opposite, 0));
  }
  if (requests.internal) TFE_TRY(run_internal_wraps(mesh, run, triangles));

  tfe_mesh_log(mesh, kVerboseStages, " Finalizing wrap process\n");
  if (options.outside_component && options.remove_internal_surface) {
    TFE_TRY(tfe_wrap_remove_internal_surface(mesh, run.classes));
  }
  if (requests.internal) TFE_TRY(tfe_wrap_finalize_surfaces(mesh));
  tfe_timer_report_step(mesh, kVerboseStages);
  mesh.tetras.face_cache.release();
  mesh.tetras.face_cache_valid = false;
  mesh.tetras.quality.release();
  TFE_TRY(tfe_mesh_compress_vertices_all(mesh));
  TFE_TRY(tfe_mesh_compress_edges_all(mesh));
  TFE_TRY(tfe_mesh_compress_triangles_all(mesh));
  return tfe_mesh_compress_tetra_all(mesh);
}

}  // namespace

int tfe_wrap_prepare_mesh(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_build_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_face_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_volume_cache(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_quality_cache(mesh));
  return tfe_mesh_alloc_tetra_face_cache(mesh);
}

int tfe_wrap_run(tfe_mesh_t& mesh) {
  tfe_timer_reset(mesh);
  // The tag is drawn even when there is nothing to wrap, ahead of the tags of the domains; recovery uses it too.
  int& gap_tag = mesh.params.wrap.gap_filling_tag;
  if (gap_tag == 0 && mesh.tag_system) TFE_TRY(tfe_tags_new_base_tag(mesh, gap_tag));
  return process(mesh);
}

int tfe_wrap_remove_internal_surface(tfe_mesh_t& mesh, const List<int>& classes) {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  const auto inside = [&](int t) { return t != 0 && !tfe_wrap_class_is_seed_side(tfe_wrap_class_or_none(classes, t)); };
  for (const int f : LiveIds(mesh.triangles)) {
    if (tfe_wrap_face_is_transparent(mesh, f)) continue;
    int positive = 0;
    int negative = 0;
    TFE_TRY(tfe_mesh_triangle_tetras(mesh, mesh.triangles.vertices[f], /*global=*/true, positive, negative));
    if (inside(positive) && inside(negative)) tfe_mesh_delete_face(mesh, f);
  }
  for (const int e : LiveIds(mesh.edges)) {
    if (tfe_mesh_edge_faces(mesh, e).empty()) tfe_mesh_delete_edge(mesh, e);
  }
  for (const int v : LiveIds(mesh.vertices)) {
    if (mesh.vertices.is_surface(v) && tfe_mesh_vertex_edges(mesh, v).empty()) {
      mesh.vertices.set_kind(v, VertexKind::Volume);
    }
  }
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  return kOk;
}

}  // namespace tfe

#include "operators/vertex_collapse.h"

#include <optional>

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/stamps.h"
#include "kernel/mesh/vertex_size_access.h"
#include "kernel/search/tetra_gathering.h"
#include "operators/ball_rules.h"
#include "operators/element_quality.h"
#include "operators/overconstrained.h"
#include "operators/surface_entities.h"
#include "operators/vertex_merge.h"
#include "sizing/edge_length.h"

namespace tfe {
namespace {

constexpr double kAboveAnyVolume = 1e30;
constexpr double kNoQualityFloor = -1.0;
constexpr int kPyramidApex = 4;

// The worst of a ball's tetrahedra.
struct Rating {
  double volume = kAboveAnyVolume;
  double quality = kAboveAnyQuality;
};

// What the old ball asks of any candidate.
struct Collapse {
  tfe_mesh_t& mesh;
  tfe_ball_t& ball;
  const tfe_op_opts_t& opts;
  int centre;
  EdgeLengthBounds bounds;

  double volume_floor = 0;
  double quality_floor = kNoQualityFloor;  // qualities are only rated when it is positive
  double length_excess = 0;
  int overconstrained = 0;
  bool keeps_sizes = false;         // no candidate may lengthen edges beyond the size field
  bool knows_surroundings = false;  // ball.near_edges and ball.near_faces are filled
};

bool spans_regions(const Collapse& c) {
  const TetraStore& tetras = c.mesh.tetras;
  const int first = c.ball.tetras.front();
  return std::ranges::any_of(c.ball.tetras, [&](int t) {
    return tetras.is_excluded(t) != tetras.is_excluded(first) || tetras.domain_of(t) != tetras.domain_of(first);
  });
}

// The one hybrid element that survives is a pyramid that changes its apex, and only under a quality test.
bool breaks_complex(const Collapse& c) {
  return std::ranges::any_of(c.ball.tetras, [&](int t) {
    const int complex = tfe_complex_of_tetra(c.mesh, t);
    return complex != 0 && (c.opts.quality_factor <= 0 || tfe_complex_type(c.mesh, complex) != ComplexType::Pyramid ||
                            tfe_complex_vertices(c.mesh, complex)[kPyramidApex] != c.centre);
  });
}

// Whether the ball touches itself across a face of its link.
bool is_pinched(const Collapse& c) {
  const TetraStore& tetras = c.mesh.tetras;
  return std::ranges::any_of(c.ball.tetras, [&](int t) {
    const int beyond = tetras.neighbours[t][position_of(tetras.vertices[t], c.centre)];
    return beyond != 0 && holds(tetras.vertices[beyond], c.centre);
  });
}

// Sets the floors from the old ball. False when the options leave a ball like this alone.
bool set_floors(Collapse& c) {
  const tfe_op_opts_t& opts = c.opts;
  c.volume_floor = opts.min_volume;
  if (opts.max_ball_volume > 0 || opts.volume_factor != 0) {
    double smallest = kAboveAnyVolume;
    for (const int t : c.ball.tetras) smallest = std::min(smallest, tfe_mesh_volume(c.mesh, c.mesh.tetras.vertices[t]));
    if (opts.max_ball_volume > 0 && smallest > opts.max_ball_volume) return false;
    if (opts.volume_factor != 0) c.volume_floor = std::min(opts.min_volume, smallest);
  }

  if (opts.quality_factor > 0 || opts.skip_quality > 0) {
    const double worst = tfe_op_worst_element_quality(c.mesh, c.ball.tetras);
    if (opts.skip_quality > 0 && worst >= opts.skip_quality) return false;
    if (opts.quality_factor > 0) c.quality_floor = opts.quality_factor * worst;
  }
  if (opts.min_quality > 0) c.quality_floor = std::max(opts.min_quality, c.quality_floor);
  return true;
}

// The over-constrained count of the ball with w as its centre, or some value above `limit` once it passes that.
int count_overconstrained(const Collapse& c, int w, int limit) {
  const bool edges = c.opts.has(TFE_BALL_CHECK_OVERCONSTRAINED_EDGES);
  const bool faces = c.opts.has(TFE_BALL_CHECK_OVERCONSTRAINED_TETRAHEDRA);
  if (!edges && !faces) return 0;
  int count = 0;
  for (const int t : c.ball.tetras) {
    count += tfe_mesh_count_edge_faces(c.mesh, with_replaced(c.mesh.tetras.vertices[t], c.centre, w), edges, faces);
    if (count > limit) break;
  }
  return count;
}

bool may_remove_edge_to(const Collapse& c, int w) {
  const tfe_mesh_t& mesh = c.mesh;
  const Edge ends{c.centre, w};
  if (c.opts.has(TFE_BALL_KEEP_MODIFIED_EDGES) && mesh.modified && mesh.modified->edges.contains(ends)) return false;
  if (!c.opts.has(TFE_BALL_ALONG_SURFACE) || !mesh.vertices.is_surface(c.centre)) return true;
  return tfe_topo_find_free_edge(mesh, ends) != 0;
}

// Whether the two neighbours that the loss of t brings together can be joined.
bool can_squeeze_out(const Collapse& c, int t, int w) {
  const TetraStore& tetras = c.mesh.tetras;
  const int inner = tetras.neighbours[t][position_of(tetras.vertices[t], w)];
  const int outer = tetras.neighbours[t][position_of(tetras.vertices[t], c.centre)];
  return inner == 0 || outer == 0 || (inner != outer && !holds(tetras.neighbours[inner], outer));
}

double complex_quality_with(Collapse& c, int complex, int w) {
  tfe_complex_replace_vertex(c.mesh, complex, c.centre, w);
  const double quality = tfe_complex_quality(c.mesh, complex);
  tfe_complex_replace_vertex(c.mesh, complex, w, c.centre);
  return quality;
}

bool beats(const Rating& candidate, const Rating& best, double quality_factor) {
  if (quality_factor >= 1) return candidate.quality > best.quality;
  if (quality_factor == 0) return candidate.volume > best.volume;
  return candidate.volume > best.volume && candidate.quality > best.quality;
}

// Rates the ball with w as its centre. There is no rating when a tetrahedron fails. A rating only falls, so there is
// also none once it cannot beat the best, unless the caller wants to know which tetrahedron would fail.
int rate_candidate(Collapse& c, int w, const Rating& best, std::optional<Rating>& result) {
  tfe_mesh_t& mesh = c.mesh;
  const bool may_give_up = !c.ball.has(BALL_COLLECT_BLOCKING);
  Rating rating;
  for (const int t : c.ball.tetras) {
    const int complex = tfe_complex_of_tetra(mesh, t);
    if (complex != 0 && tfe_complex_has_vertex(mesh, complex, w)) return kOk;
    if (holds(mesh.tetras.vertices[t], w)) {
      if (complex != 0 || !can_squeeze_out(c, t, w)) return kOk;
      continue;
    }

    const Tetra tetra = with_replaced(mesh.tetras.vertices[t], c.centre, w);
    const double volume = tfe_mesh_volume(mesh, tetra);
    if (!(volume >= c.volume_floor)) return report_blocking(c.ball, t);
    rating.volume = std::min(rating.volume, volume);
    if (c.quality_floor > 0) {
      const double quality = complex == 0 ? tfe_mesh_quality(mesh, tetra, volume) : complex_quality_with(c, complex, w);
      if (!(quality > c.quality_floor)) return report_blocking(c.ball, t);
      rating.quality = std::min(rating.quality, quality);
    }
    if (may_give_up && !beats(rating, best, c.opts.quality_factor)) return kOk;
  }
  result = rating;
  return kOk;
}

// Whether the test holds for the far end of an edge that w would gain.
template <typename Test>
bool any_new_neighbour(Collapse& c, int w, Test test) {
  tfe_mesh_t& mesh = c.mesh;
  const std::uint32_t joined = tfe_mesh_next_vertex_stamp(mesh);
  for (const int t : c.ball.tetras) {
    if (!holds(mesh.tetras.vertices[t], w)) continue;
    for (const int u : mesh.tetras.vertices[t]) mesh.vertices.stamp[u] = joined;
  }
  return std::ranges::any_of(c.ball.vertices, [&](int u) { return mesh.vertices.stamp[u] != joined && test(u); });
}

bool worsens_edge_lengths(Collapse& c, int w) {
  const auto too_far_out = [&](int u) {
    return c.bounds.violation(c.mesh.point(w), c.mesh.point(u)) > c.length_excess;
  };
  return c.bounds.binds() && any_new_neighbour(c, w, too_far_out);
}

// From the sizes at the two ends, as cheap as a collapse must be.
double sized_length(tfe_mesh_t& mesh, int a, int b) {
  return tfe_size_edge_length_from_ends(mesh, mesh.point(a), tfe_mesh_vertex_size_ptr(mesh, a), mesh.point(b),
                                        tfe_mesh_vertex_size_ptr(mesh, b));
}

// Removing a vertex lengthens edges, and an isotropic shape measure alone would go on removing until the sizes are
// lost; an anisotropic quality measures the lengths in the metric already. A centre closer to a neighbour than the
// sizes allow, or than the shortest edge length that binds the collapse, may go.
bool must_keep_sizes(Collapse& c) {
  if (!c.opts.has(TFE_BALL_KEEP_SIZES) || c.mesh.params.is_anisotropic() || !c.mesh.vertices.size.exists()) {
    return false;
  }
  const auto too_close = [&](int u) {
    return sized_length(c.mesh, c.centre, u) < kShortestComplyingEdge ||
           c.bounds.too_short(c.mesh.point(c.centre), c.mesh.point(u));
  };
  return std::ranges::none_of(c.ball.vertices, too_close);
}

// The edge from w to u takes the place of that from the centre to u: it may be as long as the complying length, or as
// the edge it replaces.
bool outgrows_sizes(Collapse& c, int w) {
  if (!c.keeps_sizes) return false;
  const auto too_long = [&](int u) {
    const double length = sized_length(c.mesh, w, u);
    return length > kLongestComplyingEdge && length > sized_length(c.mesh, c.centre, u);
  };
  return any_new_neighbour(c, w, too_long);
}

// A nearly flat tetrahedron can have a positive volume and still repeat an edge or a face that exists outside the ball.
int repeats_outer_entity(Collapse& c, int w, bool& repeats) {
  tfe_ball_t& ball = c.ball;
  if (!c.knows_surroundings) {
    TFE_TRY(tfe_mesh_vertex_balls_of_tets(c.mesh, ball.tetras, ball.near_edges, ball.near_faces, ball.scratch));
    c.knows_surroundings = true;
  }

  const auto exists_outside = [&](int u) { return ball.near_edges.contains({w, u}); };
  const auto repeats_face = [&](int t) {
    const Tetra& old = c.mesh.tetras.vertices[t];
    if (holds(old, w)) return false;
    const Tetra tetra = with_replaced(old, c.centre, w);
    for (int face = 0; face < 4; ++face) {
      if (tetra[face] != w && ball.near_faces.contains(outward_face(tetra, face))) return true;
    }
    return false;
  };
  repeats = (!ball.near_edges.empty() && any_new_neighbour(c, w, exists_outside)) ||
            (!ball.near_faces.empty() && std::ranges::any_of(ball.tetras, repeats_face));
  return kOk;
}

// Whether w would be joined again to the other end of an edge that boundary recovery has split.
bool revives_split_edge(const Collapse& c, int w) {
  const tfe_mesh_t& mesh = c.mesh;
  if (!mesh.edges.link.exists() || !mesh.vertices.is_surface(w)) return false;
  return std::ranges::any_of(c.ball.vertices, [&](int u) {
    const int edge = tfe_mesh_find_edge(mesh, {w, u});
    return edge != 0 && tfe_mesh_edge_link(mesh, edge) != 0;
  });
}

int choose_vertex(Collapse& c, int target, int& chosen) {
  Rating best{.volume = -kAboveAnyVolume, .quality = -kAboveAnyQuality};
  for (const int w : c.ball.vertices) {
    if (w == c.centre || (target != 0 && w != target) || !may_remove_edge_to(c, w)) continue;
    forget_blocking(c.ball);
    if (count_overconstrained(c, w, c.overconstrained) > c.overconstrained) continue;

    std::optional<Rating> rating;
    TFE_TRY(rate_candidate(c, w, best, rating));
    if (!rating || !beats(*rating, best, c.opts.quality_factor) || worsens_edge_lengths(c, w) || outgrows_sizes(c, w)) {
      continue;
    }

    bool repeats = false;
    if (rating->volume <= tfe_mesh_bbox_tolerance(c.mesh, c.ball.vertices)) {
      TFE_TRY(repeats_outer_entity(c, w, repeats));
    }
    if (repeats || revives_split_edge(c, w)) continue;
    best = *rating;
    chosen = w;
  }
  return kOk;
}

}  // namespace

int tfe_op_collapse_vertex_onto(tfe_mesh_t& mesh, tfe_ball_t& ball, int target, const tfe_op_opts_t& opts,
                                int& merged_into) {
  merged_into = 0;
  if (!mesh.vertices.stamp.exists()) return kFailure;
  ++mesh.counters.collapses.attempts;
  forget_blocking(ball);
  if (!may_change_ball(mesh, ball, opts)) return kOk;

  Collapse c{.mesh = mesh, .ball = ball, .opts = opts, .centre = ball.centre, .bounds = ball_length_bounds(mesh, opts)};
  if (!opts.has(TFE_BALL_ALONG_SURFACE) && spans_regions(c)) return kOk;
  if (breaks_complex(c) || !set_floors(c)) return kOk;
  c.length_excess = c.bounds.worst_violation(mesh, mesh.point(c.centre), ball.vertices);
  c.keeps_sizes = must_keep_sizes(c);
  if (mesh.vertices.is_surface(c.centre)) c.overconstrained = count_overconstrained(c, c.centre, kUnlimited);

  int chosen = 0;
  TFE_TRY(choose_vertex(c, target, chosen));

  // Asked last: it is all but never so, and it reads tetrahedra that are not in the processor's cache.
  if (chosen == 0 || is_pinched(c)) return kOk;
  TFE_TRY(merge_centre_into(mesh, ball, chosen));
  ++mesh.counters.collapses.successes;
  merged_into = chosen;
  return kOk;
}

}  // namespace tfe

/*
 * Keeps the front of a patch that grows inward from the outline of a triangle. build_loops has to
 * succeed first: it traces the sides through their splits and turns the outline into closed loops.
 * After that a caller moves the cursor with next_edge, tests a candidate with check_apex or
 * check_point, and commits it with add_triangle. The loops, the loops of each vertex, the uses of
 * each edge and the count of front edges describe the same front and have to change together.
 */
#include "recovery/patch_front.h"

#include "kernel/mesh/attributes.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_sets.h"
#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// Relative to the distance from the centroid when the corners are moved out, but an absolute
// length when the box is grown.
constexpr double kMargin = 1e-6;
constexpr double kResolutionsOfMargin = 2.000001;

// Takes out repeated vertices and the tips of excursions that return the way they came.
void remove_spikes(tfe_intlist_t& outline) {
  // Taking a vertex out can turn one already passed into a spike, hence the repeated sweeps. From
  // 1, 2, 3, 2, 4 the tip 3 goes first, then the doubled 2, which leaves 1, 2, 4.
  for (bool removed = true; removed && outline.count() >= 3;) {
    removed = false;
    for (int i = 0; i < outline.count();) {
      const int n = outline.count();
      const int before = outline[(i + n - 1) % n];
      const int after = outline[(i + 1) % n];
      if (before != after && before != outline[i] && outline[i] != after) {
        ++i;
        continue;
      }
      std::rotate(outline.begin() + i, outline.begin() + i + 1, outline.end());
      outline.pop();
      removed = true;
    }
  }
}

// The loop is closed, so the edge of the last node leads back to the head.
Edge edge_at(const tfe_list_t& loop, int node) {
  return {loop.value(node), loop.value(loop.next(node) != 0 ? loop.next(node) : loop.head())};
}

}  // namespace

// Gives 0 for an unsplit surface edge as well as for none at all, so any other result has a link
// to follow.
int tfe_recover_boundary_edge_between(const tfe_mesh_t& mesh, const Edge& ends) {
  const int e = tfe_mesh_find_surface_edge(mesh, ends);
  return e != 0 && tfe_mesh_edge_link(mesh, e) != 0 ? e : 0;
}

tfe_triins_t::tfe_triins_t(tfe_mesh_t& mesh, const Triangle& triangle) : mesh_(mesh), triangle_(triangle) {
  const std::array p{mesh.point(triangle[0]), mesh.point(triangle[1]), mesh.point(triangle[2])};
  centroid_ = (p[0] + p[1] + p[2]) / 3;
  // Moves each corner away from the centroid, by 3e-6 for one at distance 3, so that points on the
  // sides still count as inside.
  for (int i = 0; i < 3; ++i) corners_[i] = p[i] + (p[i] - centroid_) * kMargin;
  normal_ = tfe_geom_triangle_normal(p[0], p[1], p[2]);
  view_ = PlanarView(normal_);
  // The sign of the triangle itself in this view is the reference for is_ahead.
  orientation_ = view_.orient_sign(p[0], p[1], p[2]);
}

// `built` ends false, with kOk, when a side is not in the mesh or the outline does not come apart
// into loops.
int tfe_triins_t::build_loops(bool& built) {
  tfe_intlist_t outline;
  for (const Edge& side : sides_of(triangle_)) {
    TFE_TRY(trace_side(side, outline, built));
    if (!built) return kOk;
  }
  remove_spikes(outline);
  TFE_TRY(separate_loops(outline, built));
  if (!built) return kOk;
  for (int loop = 1; loop <= loops_.count(); ++loop) TFE_TRY(register_loop(loop));

  const MeshParameters& params = mesh_.params;
  const double margin = params.enforce_numerical_resolution ? kResolutionsOfMargin * params.scaled_resolution : kMargin;
  // Done last, because register_loop puts the loop vertices into the box.
  box_ = box_.grown({margin, margin, margin});
  return kOk;
}

// Appends the side's vertices but the last.
int tfe_triins_t::trace_side(const Edge& side, tfe_intlist_t& outline, bool& present) {
  present = false;
  tfe_intset_t followed;
  tfe_intlist_t ahead;
  TFE_TRY(ahead.push(side[1]));
  // `ahead` is a stack whose top is the next vertex to reach. If 1-2 is split at 9, then 9 goes on
  // top of 2, and the pieces 1-9 and 9-2 add 1 and 9 to the outline. Vertex 2 is left for the side
  // that starts there.
  for (int from = side[0]; !ahead.empty();) {
    const Edge piece{from, ahead.back()};
    if (const int e = tfe_recover_boundary_edge_between(mesh_, piece); e != 0) {
      // Meeting the same split edge again means the links go round in a circle.
      if (followed.contains(e)) return kOk;
      TFE_TRY(followed.append(e));
      TFE_TRY(ahead.push(tfe_mesh_edge_link(mesh_, e)));
      ++split_links_;
      continue;
    }
    int t = 0;
    TFE_TRY(tfe_mesh_find_tetra_of_edge(mesh_, piece, /*global=*/false, t));
    if (t == 0) return kOk;
    TFE_TRY(outline.push(from));
    from = ahead.pop();
  }
  present = true;
  return kOk;
}

// A vertex that comes again later opens an inner loop, which its last occurrence closes.
int tfe_triins_t::separate_loops(const tfe_intlist_t& outline, bool& simple) {
  // The outline 1, 2, 3, 4, 2, 5 gives the loops 1, 2, 5 and 2, 3, 4: the first 2 suspends loop 1
  // and opens loop 2, and the second 2 closes that and resumes loop 1.
  simple = false;
  tfe_intlist_t suspended;
  TFE_TRY(loops_.push({}));
  int current = 1;
  for (const int* v = outline.begin(); v != outline.end(); ++v) {
    const bool comes_again = std::find(v + 1, outline.end(), *v) != outline.end();
    const bool closes = !loops_[current].empty() && *loops_[current].begin() == *v;
    if (!closes) TFE_TRY(loops_[current].push_back(*v));
    if (comes_again) {
      if (!closes) TFE_TRY(suspended.push(current));
      TFE_TRY(loops_.push({}));
      current = loops_.count();
      TFE_TRY(loops_[current].push_back(*v));
    } else if (closes) {
      if (suspended.empty()) return kOk;
      current = suspended.pop();
    }
  }
  simple = suspended.count() <= 1;
  return kOk;
}

int tfe_triins_t::register_loop(int loop) {
  tfe_list_t& list = loops_[loop];
  // Two vertices or fewer enclose nothing that needs covering.
  if (list.count() <= 2) list.clear();
  for (int node = list.head(); node != 0; node = list.next(node)) {
    const Edge ends = edge_at(list, node);
    box_.include(mesh_.point(ends[0]));
    TFE_TRY(vertex_loops_.insert(ends[0], loop));
    // The outside counts as one use, so the first triangle laid against the edge brings it to two
    // and check_apex then refuses it as a new side.
    TFE_TRY(edge_uses_.set(ends, 1));
    TFE_TRY(tfe_mesh_mark_edge_modified(mesh_, ends));
    ++front_edges_;
  }
  return kOk;
}

bool tfe_triins_t::next_edge() {
  // Loops split off during growth are appended, so the search that follows reaches them too.
  if (loop_ > 0) node_ = cursor().next_node();
  while (node_ == 0 && loop_ < loops_.count()) node_ = loops_[++loop_].head();
  return node_ != 0;
}

Edge tfe_triins_t::edge() const { return edge_at(loops_[loop_], node_); }

// At numerical resolution the grown box alone decides; otherwise the point must also fall within
// the enlarged triangle.
bool tfe_triins_t::is_inside(const Vec3& point) const {
  return view_.point_in_box(point, box_) && (mesh_.params.enforce_numerical_resolution ||
                                             view_.point_in_triangle(point, corners_[0], corners_[1], corners_[2]) > 0);
}

// Strictly ahead: a point in line with the edge would give a flat triangle and is refused.
bool tfe_triins_t::is_ahead(const Vec3& point) const {
  const Edge ends = edge();
  return view_.orient_sign(mesh_.point(ends[0]), mesh_.point(ends[1]), point) * orientation_ > 0;
}

// Whether the loop leaves the ways from both ends of the cursor's edge to the point free. `apex` is the loop's vertex
// at that point, or 0.
bool tfe_triins_t::is_visible(const Vec3& point, int apex) const {
  const tfe_list_t& list = loops_[loop_];
  for (const int end : edge()) {
    for (int node = list.head(); node != 0; node = list.next(node)) {
      const Edge other = edge_at(list, node);
      // Edges that share an end with the way to the point touch it there without blocking it.
      if (holds(other, end) || holds(other, apex)) continue;
      if (view_.segments_cross(mesh_.point(other[0]), mesh_.point(other[1]), mesh_.point(end), point)) return false;
    }
  }
  return true;
}

bool tfe_triins_t::check_apex(int apex) const {
  const auto [from, to] = edge();
  const bool on_this_loop = vertex_loops_.contains(apex, loop_);
  // The third vertex of a three-vertex loop closes it, so no geometric test can refuse it.
  if (on_this_loop && loops_[loop_].count() == 3) return true;
  const Vec3& point = mesh_.point(apex);
  if (patch_triangles_.contains({from, to, apex})) return false;
  if (!is_registered(apex)) return check_point(point);
  // A registered vertex has to be on this very loop, and neither new side may have been used twice
  // already.
  return on_this_loop && is_ahead(point) && edge_uses_.value_or({to, apex}, 0) <= 1 &&
         edge_uses_.value_or({apex, from}, 0) <= 1 && is_visible(point, apex);
}

bool tfe_triins_t::check_point(const Vec3& point) const {
  return is_inside(point) && is_ahead(point) && is_visible(point, 0);
}

int tfe_triins_t::add_triangle(int apex) {
  const auto [from, to] = edge();
  if (is_registered(apex)) {
    // Has to come before edge_uses_ is updated below: it tells the cases apart by which sides of
    // the new triangle are known, and afterwards all of them would be.
    TFE_TRY(take_apex_on_loop(apex));
  } else {
    TFE_TRY(vertex_loops_.insert(apex, loop_));
    TFE_TRY(new_apexes_.push(apex));
    TFE_TRY(cursor().insert(apex));
    ++front_edges_;
  }

  const Triangle added{from, to, apex};
  TFE_TRY(patch_triangles_.insert(added));
  for (const Edge& side : sides_of(added)) TFE_TRY(edge_uses_.set(side, edge_uses_.value_or(side, 0) + 1));
  patch_area_ += tfe_geom_triangle_area(mesh_, added);
  return tfe_mesh_mark_face_modified(mesh_, added);
}

// Three cases, by the sides already known. With neither, one front edge gives way to two and the
// loop splits; with both, the loop was a triangle and its three edges go; with one, an ear is cut
// and two edges become one.
int tfe_triins_t::take_apex_on_loop(int apex) {
  const auto [from, to] = edge();
  const bool meets_ahead = edge_uses_.contains({to, apex});
  const bool meets_behind = edge_uses_.contains({apex, from});
  if (!meets_ahead && !meets_behind) {
    ++front_edges_;
    return split_loop(apex);
  }
  if (meets_ahead && meets_behind) {
    for (const int v : {from, to, apex}) vertex_loops_.remove(v, loop_);
    loops_[loop_].clear();
    node_ = 0;
    front_edges_ -= 3;
    return kOk;
  }

  tfe_list_cursor_t at = cursor();
  // Position 0 is `from` and 1 is `to`. In the loop 1, 2, 3, 4 with the cursor on 1-2, apex 3 cuts
  // off vertex 2, and apex 4 cuts off vertex 1, which moves the cursor.
  const bool ear_is_ahead = at.value_at(2) == apex;
  vertex_loops_.remove(ear_is_ahead ? to : from, loop_);
  at.remove_at(ear_is_ahead ? 1 : 0);
  node_ = at.node;
  --front_edges_;
  return kOk;
}

// The vertices after the cursor, up to `stop`, become a loop of their own. `stop` stays on both, under the cursor.
int tfe_triins_t::split_loop(int stop) {
  // With the loop 1 to 6, the cursor on 1-2 and stop 4, the new loop is 2, 3, 4 and the old one
  // becomes 1, 4, 5, 6. Six front edges become seven, as the caller has counted.
  TFE_TRY(loops_.push({}));
  const int added = loops_.count();
  for (tfe_list_cursor_t at = cursor(); !at.list->empty(); at.remove()) {
    // The walk may have to pass from the last node to the head, hence the second advance when the
    // first finds no node.
    if (!at.advance()) at.advance();
    const int v = at.value();
    TFE_TRY(loops_[added].push_back(v));
    TFE_TRY(vertex_loops_.insert(v, added));
    if (v == stop) {
      node_ = at.node;
      return kOk;
    }
    vertex_loops_.remove(v, loop_);
  }
  // Reached only if `stop` was not on the loop, by which time the loop has been emptied.
  return kFailure;
}

}  // namespace tfe

#include "recovery/walk_memo.h"

#include <bit>
#include <cstdint>

#include "kernel/search/tetra_search.h"

namespace tfe {
namespace {

// Past this many tetrahedra kept, the answers are dropped and kept anew, so that a long recovery on a large mesh does
// not hoard memory.
constexpr int kMostKeptTetras = 1 << 14;

template <typename T>
std::span<const T> span_of(const List<T>& list, int first, int count) {
  return {list.begin() + first, static_cast<std::size_t>(count)};
}

// Most calls compare equal ids, so that the four comparisons go best as two without a branch between them.
bool same(const std::array<int, 4>& a, const std::array<int, 4>& b) {
  const auto x = std::bit_cast<std::array<std::uint64_t, 2>>(a);
  const auto y = std::bit_cast<std::array<std::uint64_t, 2>>(b);
  return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

}  // namespace

bool WalkMemo::reads_the_same(const tfe_mesh_t& mesh, const Reads& reads, int start) const {
  const TetraStore& tetras = mesh.tetras;
  if (reads.count == 0 || reads_[reads.first].id != start) return false;
  for (const ReadTetra& read : span_of(reads_, reads.first, reads.count)) {
    if (read.id > tetras.count || !same(tetras.vertices[read.id], read.corners) ||
        !same(tetras.neighbours[read.id], read.neighbours)) {
      return false;
    }
  }
  return true;
}

int WalkMemo::keep_reads(const tfe_mesh_t& mesh, std::span<const int> tetras, Reads& reads) {
  if (reads_.count() + std::ssize(tetras) > kMostKeptTetras) {
    reads_.clear();
    vertices_.clear();
    vertex_tetras_.clear();
    ring_vertices_.clear();
    balls_.clear();
    searches_.clear();
    shells_.clear();
  }
  TFE_TRY(reads_.reserve_more(std::ssize(tetras)));
  reads = {.first = reads_.count(), .count = static_cast<int>(tetras.size())};
  for (const int t : tetras) {
    reads_.push_reserved({.id = t, .corners = mesh.tetras.vertices[t], .neighbours = mesh.tetras.neighbours[t]});
  }
  return kOk;
}

std::optional<BallLinks> WalkMemo::recall_links(const tfe_mesh_t& mesh, int v) const {
  const KeptBall* kept = balls_.find(v);
  if (kept == nullptr || !reads_the_same(mesh, kept->reads, mesh.vertices.tetra.value_or(v, 0))) return std::nullopt;
  return BallLinks{.vertices = span_of(vertices_, kept->first_vertex, kept->vertex_count),
                   .vertex_tetras = span_of(vertex_tetras_, kept->first_vertex, kept->vertex_count)};
}

void WalkMemo::keep_ball(const tfe_mesh_t& mesh, const tfe_ball_t& ball) {
  if (ball.has(BALL_OPEN) || ball.colour != 0 || ball.max_tetra != 0 || ball.tetras.empty()) return;
  KeptBall kept{};
  if (keep_reads(mesh, ball.tetras, kept.reads) != kOk) return;
  // Both lists grow together or not at all, so that a kept ball's vertices and their tetrahedra stay side by side.
  const int count = ball.vertices.count();
  if (vertices_.reserve_more(count) != kOk || vertex_tetras_.reserve_more(count) != kOk) {
    balls_.remove(ball.centre);
    return;
  }
  kept.first_vertex = vertices_.count();
  kept.vertex_count = count;
  for (int i = 0; i < count; ++i) {
    vertices_.push_reserved(ball.vertices[i]);
    vertex_tetras_.push_reserved(ball.vertex_tetras[i]);
  }
  if (balls_.set(ball.centre, kept) != kOk) balls_.remove(ball.centre);
}

int WalkMemo::find_tetra_of_edge(tfe_mesh_t& mesh, const Edge& edge, int& tetra) {
  const KeptSearch* kept = searches_.find(edge);
  if (kept != nullptr && mesh.vertices.tetra.value_or(edge[1], 0) != 0 &&
      reads_the_same(mesh, kept->reads, mesh.vertices.tetra.value_or(edge[0], 0))) {
    tetra = kept->tetra;
    return kOk;
  }

  TFE_TRY(tfe_mesh_find_tetra_of_edge_reading(mesh, edge, tetra, search_reads_));
  if (search_reads_.empty()) return kOk;
  KeptSearch fresh{.tetra = tetra};
  if (keep_reads(mesh, search_reads_, fresh.reads) != kOk || searches_.set(edge, fresh) != kOk) searches_.remove(edge);
  return kOk;
}

int WalkMemo::build_shell(tfe_mesh_t& mesh, tfe_shell_t& shell, int a, int b, int start_tetra, bool& built) {
  shell.set_edge(a, b, start_tetra);
  const bool keepable = shell.colour == 0 && shell.max_tetra == 0 && a != b && start_tetra != 0;
  const std::array key{a, b, start_tetra};
  if (const KeptShell* kept = keepable ? shells_.find(key) : nullptr;
      kept != nullptr && reads_the_same(mesh, kept->reads, start_tetra)) {
    ++mesh.counters.shell_builds.attempts;
    shell.open = false;
    shell.choice = {};
    shell.new_tetras.clear();
    shell.tetras.clear();
    TFE_TRY(shell.tetras.reserve_more(kept->reads.count));
    for (const ReadTetra& read : span_of(reads_, kept->reads.first, kept->reads.count)) {
      shell.tetras.push_reserved(read.id);
    }
    TFE_TRY(shell.ring.assign(span_of(ring_vertices_, kept->first_vertex, kept->reads.count)));
    shell.complete = built = true;
    ++mesh.counters.shell_builds.successes;
    return kOk;
  }

  TFE_TRY(tfe_shell_build(mesh, shell, built));
  if (!keepable || !built || shell.open || shell.start_tetra != start_tetra) return kOk;
  KeptShell fresh{};
  if (keep_reads(mesh, shell.tetras, fresh.reads) != kOk || ring_vertices_.reserve_more(shell.ring.count()) != kOk) {
    shells_.remove(key);
    return kOk;
  }
  fresh.first_vertex = ring_vertices_.count();
  for (const int r : shell.ring) ring_vertices_.push_reserved(r);
  if (shells_.set(key, fresh) != kOk) shells_.remove(key);
  return kOk;
}

}  // namespace tfe

/*
 * Places the plane that cuts a sub-domain in two. The first step puts it through the centre of the
 * mass points and finds its axis by power iteration on the matrix of their spread. The tuning step
 * needs that plane as its start and only shifts the centre, leaving the axis as it is, until the
 * wanted share of the vertices is on the first side. Both work on vertices of the mesh and pending
 * points alike.
 */
#include "parallel/cut_plane.h"

#include "kernel/mesh/messages.h"
#include "session/messages.h"

namespace tfe {
namespace {

using Matrix = std::array<Vec3, 3>;  // symmetric

bool is_scaffolding(const tfe_subdomain_t& subdomain, int reference) {
  // A pending point is never scaffolding, and the kind is looked up only for vertices of the mesh.
  return !subdomain.is_pending(reference) && subdomain.mesh->vertices.kind(reference) < VertexKind::Surface;
}

// A vertex counts once for each triangle that uses it.
int list_mass_points(const tfe_subdomain_t& subdomain, tfe_intlist_t& references) {
  for (int f = 1; f <= tfe_subdomain_triangle_count(subdomain); ++f) {
    TFE_TRY(references.append(tfe_subdomain_triangle_vertices(subdomain, f)));
  }
  // The vertices serve only when there are no triangles at all.
  if (!references.empty()) return kOk;
  for (int v = 1; v <= tfe_subdomain_vertex_count(subdomain); ++v) {
    if (!is_scaffolding(subdomain, v)) TFE_TRY(references.push(v));
  }
  return kOk;
}

// Sums the products of the offset's coordinates, so the eigenvector of the largest eigenvalue is
// the direction of the widest spread. An offset of (1, 2, 0) adds the rows (1, 2, 0), (2, 4, 0)
// and (0, 0, 0). The common factor shrinks the numbers without turning that direction.
Matrix inertia_matrix(const tfe_subdomain_t& subdomain, const tfe_intlist_t& references, const Vec3& centre) {
  constexpr double kScale = 0x1p-30;
  Matrix matrix{};
  for (const int v : references) {
    const Vec3 offset = tfe_subdomain_vertex_coords(subdomain, v) - centre;
    for (int row = 0; row < 3; ++row) matrix[row] += offset * offset[row];
  }
  for (Vec3& row : matrix) row *= kScale;
  return matrix;
}

struct Eigenpair {
  Vec3 vector;
  double value = 0;
  // True by default, so that a start which leads nowhere is passed over by the caller instead of
  // failing the whole computation.
  bool settled = true;
};

double sum_of_magnitudes(const Vec3& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z); }

// The loose tolerance is wanted: any direction of a round body will do, and it shapes the cut. The value is 0 when the
// start leads nowhere.
Eigenpair iterate_powers(const Matrix& matrix, const Vec3& start) {
  constexpr int kLeastIterations = 8;
  constexpr int kMostIterations = 300;
  constexpr double kConverged = 0.01;
  constexpr double kSettled = 0.1;

  Eigenpair pair{start};
  for (int iteration = 1; iteration <= kMostIterations; ++iteration) {
    const Vec3 before = pair.vector;
    const Vec3 product{dot(matrix[0], before), dot(matrix[1], before), dot(matrix[2], before)};
    // From the second pass on `before` is a unit vector, so this length tends to the eigenvalue.
    // The first pass works on a start of any length, but the least number of iterations keeps its
    // value from being returned.
    pair.value = norm(product);
    // Also keeps the division below from dividing by zero.
    if (pair.value == 0 || !std::isfinite(pair.value)) return {};
    pair.vector = product / pair.value;
    const double change = sum_of_magnitudes(before - pair.vector);
    pair.settled = change <= kSettled;
    if (iteration >= kLeastIterations && std::min(change, sum_of_magnitudes(before + pair.vector)) <= kConverged) break;
  }
  return pair;
}

// The list must not be empty.
Vec3 mean_of(const List<Vec3>& points) {
  Vec3 sum;
  for (const Vec3& p : points) sum += p;
  return sum / points.count();
}

}  // namespace

double tfe_subdomain_vertex_size(const tfe_subdomain_t& subdomain, int reference) {
  const tfe_mesh_t& mesh = *subdomain.mesh;
  // Sizes in the mesh are in its own scaled frame, so they are divided by the scale to give input
  // units. The weight of a pending point is used as it is.
  return subdomain.is_pending(reference) ? subdomain.pending_point(reference).weight
                                         : mesh.vertices.scalar_size[reference] / mesh.frame.scale;
}

int tfe_inertia_axis(const tfe_subdomain_t& subdomain, tfe_cut_plane_t& plane) {
  Session& session = subdomain.session;
  tfe_intlist_t references;
  TFE_TRY(list_mass_points(subdomain, references));

  // This axis remains when no start yields a positive value, as when all points coincide.
  plane = {.axis = {1, 0, 0}};
  Vec3& centre = plane.centre;
  for (const int v : references) centre += (1.0 / references.count()) * tfe_subdomain_vertex_coords(subdomain, v);
  tfe_session_log(session, kVerboseStages, "Gravity center coordinates : %e %e %e\n", centre.x, centre.y, centre.z);

  const Matrix m = inertia_matrix(subdomain, references, centre);
  tfe_session_log(session, kVerboseStages, "Inertia matrix : \n\t%e %e %e\n\t%e %e %e\n\t%e %e %e\n", m[0].x, m[0].y,
                  m[0].z, m[1].x, m[1].y, m[1].z, m[2].x, m[2].y, m[2].z);

  double largest = 0;
  int best_start = 0;
  // A single start can miss the main direction when it is perpendicular to it. For a diagonal
  // matrix of 4, 1 and 0, the first row leads to the value 4, the second to 1 and the third to
  // nothing, so the first wins.
  for (int start = 0; start < 3; ++start) {
    const Eigenpair pair = iterate_powers(m, m[start]);
    if (!pair.settled) {
      tfe_session_send_message(session, -kMessageError, "ERROR : Failed to compute inertia axis!\n");
      return kFailure;
    }
    if (pair.value <= largest) continue;
    largest = pair.value;
    plane.axis = pair.vector;
    best_start = start;
  }
  tfe_session_log(session, kVerboseStages, "Inertia axis : %e %e %e (%d)\n", plane.axis.x, plane.axis.y, plane.axis.z,
                  best_start + 1);
  return kOk;
}

// A bisection on counts: each pass settles the vertices of the side that has too few, and moves the plane to the centre
// of the others.
int tfe_inertia_tune_plane(const tfe_subdomain_t& subdomain, double share, tfe_cut_plane_t& plane) {
  constexpr int kMostPasses = 212;
  constexpr double kCloseEnough = 1e-6;

  Session& session = subdomain.session;
  tfe_session_log(session, kVerboseStages, "Inertia tuning with %lf ratio\n", share);
  List<Vec3> open;
  for (int v = 1; v <= tfe_subdomain_vertex_count(subdomain); ++v) {
    // Written as a negation so that a size that is not a number is left out as well.
    if (is_scaffolding(subdomain, v) || !(tfe_subdomain_vertex_size(subdomain, v) > 0)) continue;
    TFE_TRY(open.push(tfe_subdomain_vertex_coords(subdomain, v)));
  }

  Vec3& centre = plane.centre;
  double settled_first = 0;
  double settled_second = 0;
  double last_error = 0;
  for (int pass = 1; pass <= kMostPasses; ++pass) {
    if (pass == kMostPasses) tfe_session_log(session, kVerboseStages, "  Inertia tuning process did not converge !\n");
    const auto open_first = static_cast<double>(
        std::count_if(open.begin(), open.end(), [&](const Vec3& p) { return plane.side_of(p) == kFirstSide; }));
    const double open_second = open.count() - open_first;
    const double first = settled_first + open_first;
    const double second = settled_second + open_second;
    tfe_session_log(session, kVerboseDetails, "     Inertia tuning : %e %e (%e) | %e %e (%e) \n", settled_first,
                    open_first, first, settled_second, open_second, second);
    // Without any vertices there is no share to compute, and the plane stays where it was.
    if (first + second == 0) break;
    const double reached = first / (first + second);
    const double error = std::abs(reached - share);
    // An unchanged error means that the last move brought the share no closer, as with points that
    // the axis cannot tell apart.
    if (error <= kCloseEnough || error == std::exchange(last_error, error)) break;

    // Take ten vertices, a share of 0.5 and eight on the first side. The two on the second side
    // are settled and the plane moves to the mean of the eight. If three of those are then on the
    // first side, the totals are 3 and 7, so the three are settled and the other five stay open.
    // The plane always moves into the crowded side, so settled vertices keep their side.
    const Side crowded = reached > share ? kFirstSide : kSecondSide;
    if (crowded == kFirstSide) {
      settled_second = second;
    } else {
      settled_first = first;
    }
    // This has to use the old centre, so it comes before the update. The removal only moves the
    // kept points to the front, and the list is cut to length after it.
    const Vec3* end =
        std::remove_if(open.begin(), open.end(), [&](const Vec3& p) { return plane.side_of(p) != crowded; });
    open.truncate(static_cast<int>(end - open.begin()));
    // The mean of no points would divide by zero.
    if (open.empty()) break;
    centre = mean_of(open);
    tfe_session_log(session, kVerboseDetails, "  Inertia tuning gc update : %e %e %e (%lf %lf %d) \n", centre.x,
                    centre.y, centre.z, settled_first, settled_second, open.count());
  }
  tfe_session_log(session, kVerboseStages, "Gravity center coordinates after tuning : %e %e %e (%lf %lf) \n", centre.x,
                  centre.y, centre.z, settled_first, settled_second);
  return kOk;
}

}  // namespace tfe

/*
 * Moves the thin parts of each volume domain into the domains beyond them and splits the domains
 * that this cuts apart. A run floods the mesh into components, keeps one seed tetrahedron per
 * domain, orders the domains by volume and treats them in that order. For each domain, thin parts
 * are grown from its boundary faces, swapped, retried for what remained, and the domain is then
 * split. The driver carries the seeds, a work list reused by every flood and the totals for the
 * log. Since swaps change other domains too, seeds are checked and components flooded again just
 * before use.
 */
#include "wrapping/idealisation.h"

#include "kernel/containers/heap_sort.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/mesh/compaction.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/element_geometry.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/messages.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "wrapping/domain_split.h"
#include "wrapping/idealisation_check.h"
#include "wrapping/thin_layers.h"
#include "wrapping/thin_part_swap.h"
#include "wrapping/thin_parts.h"

namespace tfe {
namespace {

constexpr int kExterior = 0;
constexpr int kUnreached = -1;

// Totals for the log alone. They are filled by the component reports, which run only when
// verbosity is high enough; no decision about the mesh reads them.
struct Summary {
  int entirely_idealised = 0;
  int partially_idealised = 0;
  int with_problems = 0;
  int created = 0;
  int swapped = 0;
  double swapped_volume = 0;  // input units
  int not_swapped = 0;
};

// One domain's component, as the treatment sees it.
struct Component {
  int domain = 0;
  // Refers to the driver's work list, so nothing may refill that list while the component is in
  // use. The set below is a copy of its own.
  const tfe_intlist_t& tetras;
  tfe_intset_t members;
};

// The volume of the tetrahedra in input units, each axis mapped back on its own.
double selection_volume(const tfe_mesh_t& mesh, const tfe_intset_t& tetras) {
  double six_fold = 0;
  for (const int t : tetras) {
    const Tetra& c = mesh.tetras.vertices[t];
    const auto input = [&](int corner) { return mesh.frame.to_input(mesh.point(c[corner])); };
    // The determinant of a tetrahedron is six times its volume: one with three unit edges at right
    // angles gives 1, hence 1/6. The division is done once, on the sum.
    six_fold += tfe_geom_orient3d(input(0), input(1), input(2), input(3));
  }
  constexpr double kSixFold = 6;
  return six_fold / kSixFold;
}

// Stays in the mesh frame, since the result serves only to put domains in order.
double component_volume(const tfe_mesh_t& mesh, const tfe_intlist_t& tetras) {
  double six_fold = 0;
  for (const int t : tetras) six_fold += tfe_geom_orient3d(mesh, mesh.tetras.vertices[t]);
  constexpr double kSixFold = 6;
  return six_fold / kSixFold;
}

// The parts of the component that are still in its domain.
int count_domain_parts(tfe_mesh_t& mesh, const Component& component, int& parts) {
  // Floods from each member that still has the domain and isn't yet reached, so each flood that
  // starts is one more part. Members that were swapped away have another domain and are passed
  // over.
  parts = 0;
  tfe_intset_t reached;
  tfe_intlist_t part;
  for (const int t : component.members) {
    if (mesh.tetras.domain[t] != component.domain || reached.contains(t)) continue;
    TFE_TRY(tfe_ideal_flood_component(mesh, t, part));
    for (const int p : part) TFE_TRY(reached.insert(p));
    ++parts;
  }
  return kOk;
}

int note_created_parts(tfe_mesh_t& mesh, const Component& component, Summary& summary) {
  int parts = 0;
  TFE_TRY(count_domain_parts(mesh, component, parts));
  // One part is the old domain itself: three parts left mean two created, while one part or none
  // means nothing new.
  if (parts - 1 > 0) {
    summary.created += parts - 1;
    tfe_mesh_log(mesh, kVerboseIdealisationDetails, "      %i created subdomains  \n", parts - 1);
  }
  return kOk;
}

void note_unswapped(const tfe_mesh_t& mesh, int unswapped, Summary& summary) {
  ++summary.with_problems;
  tfe_mesh_log(mesh, kVerboseIdealisationDetails,
               "      Idealisation partially succeeded for this component :  %i selected tetras are not swapped in "
               "another subdomain\n",
               unswapped);
}

// The selection now holds what the swaps did not reach.
int report_component(tfe_mesh_t& mesh, const tfe_intset_t& selection, const Component& component, int selected,
                     double selected_volume, Summary& summary) {
  // Nothing to report, and the totals stay as they are.
  if (selected_volume == 0.0 || selected == 0 || component.tetras.empty()) return kOk;
  const int unswapped = selection.count();
  // With 15 tetrahedra selected and 2 still in the selection, 13 were swapped.
  const int swapped = selected - unswapped;
  const double swapped_volume = selected_volume - selection_volume(mesh, selection);
  summary.swapped += swapped;
  summary.swapped_volume += swapped_volume;
  tfe_mesh_log(mesh, kVerboseIdealisationDetails,
               "      Idealisation : volume of the %i swapped tetrahedra for this component :  %12.5e \n", swapped,
               swapped_volume);

  // The component list dates from before the swaps, so its count is the original size. Only a
  // selection as large as that, with nothing left over, means that the domain is gone.
  if (selected != component.tetras.count()) {
    tfe_mesh_log(mesh, kVerboseIdealisationDetails, "      Idealisation of a part of this subdomain \n");
    ++summary.partially_idealised;
    TFE_TRY(note_created_parts(mesh, component, summary));
    if (unswapped > 0) note_unswapped(mesh, unswapped, summary);
  } else if (unswapped == 0) {
    tfe_mesh_log(mesh, kVerboseIdealisationDetails,
                 "      Idealisation of the entire subdomain :  1 subdomain deleted \n");
    ++summary.entirely_idealised;
  } else {
    ++summary.partially_idealised;
    note_unswapped(mesh, unswapped, summary);
    TFE_TRY(note_created_parts(mesh, component, summary));
  }
  return kOk;
}

// The faces that bound the component, and the triangles inside it, each once.
int list_boundary_faces(tfe_mesh_t& mesh, const Component& component, tfe_tripleset_t& faces) {
  const TetraStore& tetras = mesh.tetras;
  for (const int t : component.tetras) {
    for (int j = 0; j < 4; ++j) {
      const int m = tetras.neighbours[t][j];
      // A missing neighbour counts as outside, so faces on the border of the mesh are listed too.
      const bool inside = m != 0 && component.members.contains(m);
      if (!inside || tfe_mesh_tetra_face_id(mesh, t, j) != 0) TFE_TRY(faces.insert(inward_face(tetras.vertices[t], j)));
    }
  }
  return kOk;
}

// Builds the selection in three steps: grow from each face, fill the pockets that the grown parts
// enclose, then absorb pinched tetrahedra if degenerate ones were noted. The mesh keeps its
// domains here; they change in the swap that follows.
int select_thin_parts(tfe_mesh_t& mesh, const Component& component, const GrowthVariant& variant, ThinSearch& search) {
  tfe_tripleset_t faces;
  TFE_TRY(list_boundary_faces(mesh, component, faces));
  for (const Triangle& face : faces) {
    // An earlier growth may have dealt with this face already.
    if (search.done_faces.contains(face)) continue;
    bool accepted = false;
    TFE_TRY(tfe_ideal_grow_selection(mesh, variant, face, search, accepted));
    if (accepted) {
      for (const int t : search.grown) TFE_TRY(search.selection.insert(t));
    }
    // Emptied after a refusal as well, or the tetrahedra of a rejected growth would enter the
    // selection with the next accepted one.
    search.grown.clear();
  }
  TFE_TRY(tfe_ideal_fill_enclosed_pockets(mesh, search));
  if (search.degenerate.empty()) return kOk;
  bool changed = false;
  TFE_TRY(tfe_ideal_absorb_pinched_tetras(mesh, component.domain, search, changed));
  // Absorbing can close off new pockets, so they are filled once more, but only if something was
  // absorbed.
  return changed ? tfe_ideal_fill_enclosed_pockets(mesh, search) : kOk;
}

// Selects, swaps, then retries what the swap left over. An empty selection ends the work with the
// domain untouched.
int treat_component(tfe_mesh_t& mesh, const tfe_intlist_t& tetras, int exterior, double tolerance, int domain,
                    Summary& summary) {
  Component component{.domain = domain, .tetras = tetras};
  for (const int t : tetras) TFE_TRY(component.members.insert(t));
  ThinSearch search{.tolerance = tolerance, .component = &component.members};
  TFE_TRY(select_thin_parts(mesh, component, {.ignores_cube_corners = domain == exterior}, search));
  if (search.selection.empty()) return kOk;

  // Count and volume are taken before the swap, because the swap takes tetrahedra out of the
  // selection.
  const int selected = search.selection.count();
  const double selected_volume = selection_volume(mesh, search.selection);
  TFE_TRY(tfe_ideal_swap_tetras(mesh, search.selection, domain));
  int added = 0;
  TFE_TRY(tfe_ideal_treat_remaining_parts(mesh, tolerance, domain, component.members, search.selection, added));
  // The mesh work is finished by now; below this verbosity only the report is saved.
  if (mesh.params.verbose < kVerboseProgress) return kOk;
  return report_component(mesh, search.selection, component, selected + added, selected_volume, summary);
}

struct Driver {
  double tolerance = 0;
  int exterior = kExterior;
  IdArray<int> marks;  // the component that a tetrahedron was found in
  // A value of 0 means that the domain has no seed left.
  tfe_intmap_t seeds;  // one tetrahedron of each domain, in the order the domains were found
  tfe_intlist_t work;
  Summary summary;
};

int build_connectivity(tfe_mesh_t& mesh) {
  TFE_TRY(tfe_mesh_ensure_volume_connectivity(mesh));
  TFE_TRY(tfe_mesh_build_vertex_edges(mesh));
  TFE_TRY(tfe_mesh_build_edge_faces(mesh));
  TFE_TRY(tfe_mesh_build_input_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_build_subdomain_map(mesh));
  TFE_TRY(tfe_mesh_refresh_vertex_tetra(mesh));
  TFE_TRY(tfe_mesh_alloc_vertex_stamp(mesh));
  TFE_TRY(tfe_mesh_alloc_tetra_stamp(mesh));
  return tfe_mesh_alloc_tetra_neighbours(mesh);
}

// Leaves the component in the work list as well, overwriting what was there.
int mark_component(tfe_mesh_t& mesh, Driver& driver, int seed, int component) {
  TFE_TRY(tfe_ideal_flood_component(mesh, seed, driver.work));
  for (const int t : driver.work) driver.marks[t] = component;
  return kOk;
}

// One seed for each domain: the exterior's holds the first corner of the start cube; of a domain in several
// components, the one found last.
int find_components(tfe_mesh_t& mesh, Driver& driver, bool& found_exterior) {
  const TetraStore& tetras = mesh.tetras;
  TFE_TRY(driver.marks.assign(tetras.count, kUnreached));
  // Vertex 1 is the first corner of the start cube. Without cube corners, or without a tetrahedron
  // at that vertex, the id is 0 and no exterior is found.
  const int corner_tetra = mesh.vertices.cube_corners > 0 ? mesh.vertices.tetra.value_or(1, 0) : 0;
  found_exterior = corner_tetra != 0 && !tetras.is_deleted(corner_tetra);
  if (!found_exterior) return kOk;

  int components = 0;
  // The exterior is marked first, so the loop below doesn't meet its tetrahedra again.
  TFE_TRY(mark_component(mesh, driver, corner_tetra, ++components));
  driver.exterior = tetras.domain[corner_tetra];
  TFE_TRY(driver.seeds.set(driver.exterior, corner_tetra));
  for (const int t : LiveIds(tetras)) {
    if (driver.marks[t] != kUnreached) continue;
    TFE_TRY(mark_component(mesh, driver, t, ++components));
    // Setting a key again replaces its value, which is why the last component found supplies the
    // seed.
    TFE_TRY(driver.seeds.set(tetras.domain[t], t));
  }
  return kOk;
}

// The domains by increasing volume of their seeded components.
int order_by_volume(tfe_mesh_t& mesh, Driver& driver, tfe_intlist_t& order) {
  IdList<double> volumes;
  // Both lists get their full size here, so the pushes in the loop need no check for failure.
  TFE_TRY(volumes.reserve(driver.seeds.count()));
  TFE_TRY(order.reserve(driver.seeds.count()));
  for (int entry = 1; entry <= driver.seeds.count(); ++entry) {
    TFE_TRY(tfe_ideal_flood_component(mesh, driver.seeds.value(entry), driver.work));
    volumes.push_reserved(component_volume(mesh, driver.work));
    order.push_reserved(entry);
  }
  // Sorts entry numbers, which start at 1, by the volumes at the same positions. Volumes 5, 2 and
  // 9 turn 1, 2, 3 into 2, 1, 3; the loop then replaces each entry with its domain.
  tfe_sort_indices_by_key(order, volumes);
  for (int& entry : order) entry = driver.seeds.key(entry);
  return kOk;
}

// Visits only the domains listed before the first treatment. Domains that a split creates on the
// way aren't in the order, so they aren't treated in this run.
int treat_domains(tfe_mesh_t& mesh, Driver& driver, const tfe_intlist_t& order) {
  const int domain_count = tfe_tags_domain_count(mesh);
  int running_count = domain_count;
  int treated = 0;
  for (const int domain : order) {
    if (domain == kExterior && !mesh.params.idealise.process_external_domain) continue;
    const int seed = driver.seeds.value_or(domain, 0);
    // Treating a smaller domain may have moved or removed this seed. A domain whose seed no longer
    // stands for it is passed over.
    if (seed == 0 || mesh.tetras.is_deleted(seed) || mesh.tetras.domain[seed] != domain) continue;

    // Flooded anew, because the component may have gained or lost tetrahedra since the volumes
    // were measured.
    TFE_TRY(tfe_ideal_flood_component(mesh, seed, driver.work));
    tfe_mesh_log(
        mesh, kVerboseProgress,
        "    Idealisation : treatment of the %ith volume components  / %i  (local volume tag %i) (%i tetras)\n",
        ++treated, domain_count, domain, driver.work.count());
    TFE_TRY(treat_component(mesh, driver.work, driver.exterior, driver.tolerance, domain, driver.summary));
    if (domain == kExterior) {
      TFE_TRY(tfe_ideal_split_external_domain(mesh, driver.seeds));
    } else {
      TFE_TRY(tfe_ideal_split_domain(mesh, domain, running_count, driver.seeds));
    }
  }
  // Done after the loop, when no later treatment can need these domains any more.
  for (int entry = 1; entry <= driver.seeds.count(); ++entry) {
    if (driver.seeds.value(entry) == 0) tfe_tags_free_children(mesh, driver.seeds.key(entry));
  }
  return kOk;
}

int check_and_summarise(tfe_mesh_t& mesh, Driver& driver) {
  if (mesh.params.verbose < kVerboseIdealisationSummary) return kOk;
  int total = 0;
  TFE_TRY(tfe_ideal_check(mesh, driver.tolerance, total));
  Summary& summary = driver.summary;
  // The check returns a negative count: -7 is logged as 7 tetrahedra not swapped.
  if (total < 0) summary.not_swapped = -total;
  const int level = kVerboseIdealisationSummary;
  tfe_mesh_log(mesh, level, total < 0 ? "    Idealisation check : failure \n" : "    Idealisation check : success \n");
  tfe_mesh_log(mesh, level, "  Idealisation summary: \n");
  tfe_mesh_log(mesh, level, "     number of subdomain entirely idealized : %i \n", summary.entirely_idealised);
  tfe_mesh_log(mesh, level, "     number of subdomain partially idealized : %i ( including %i with problems) \n",
               summary.partially_idealised, summary.with_problems);
  tfe_mesh_log(mesh, level, "     number of created subdomain : %i \n", summary.created);
  tfe_mesh_log(mesh, level, "     number of swapped tetrahedra : %i \n", summary.swapped);
  tfe_mesh_log(mesh, level, "     total volume of the swapped tetrahedra : %12.5e \n", summary.swapped_volume);
  tfe_mesh_log(mesh, level, "     number of tetrahedra not swapped : %i \n", summary.not_swapped);
  return kOk;
}

int idealise(tfe_mesh_t& mesh, Driver& driver) {
  TFE_TRY(build_connectivity(mesh));
  bool found_exterior = false;
  TFE_TRY(find_components(mesh, driver, found_exterior));
  // Without an exterior the run ends as a success, before any domain is treated.
  if (!found_exterior) return kOk;
  tfe_mesh_log(mesh, kVerboseProgress, "  Idealisation : number of volume components %i \n",
               tfe_tags_domain_count(mesh));
  tfe_intlist_t order;
  TFE_TRY(order_by_volume(mesh, driver, order));
  TFE_TRY(treat_domains(mesh, driver, order));
  return check_and_summarise(mesh, driver);
}

}  // namespace

// Fails at once, before anything is built, if the tetrahedra have no domains.
int tfe_ideal_run(tfe_mesh_t& mesh) {
  if (!mesh.tetras.domain.exists()) return kFailure;
  const MeshParameters& params = mesh.params;
  const double tolerance = params.idealise.tolerance > 0 ? params.idealise.tolerance : params.numerical_resolution;
  // The tolerance is given in input units and is scaled once here: 0.5 at a scale of 2 becomes 1.
  // Everything below works in the mesh frame.
  Driver driver{.tolerance = tolerance * mesh.frame.scale};
  const int status = idealise(mesh, driver);

  // The incidence lists go, and the holes that the swaps left among edges and triangles are closed, whatever happened.
  tfe_mesh_free_edge_faces(mesh);
  tfe_mesh_free_vertex_edges(mesh);
  const int edges = tfe_mesh_compress_edges_all(mesh);
  const int triangles = tfe_mesh_compress_triangles_all(mesh);
  // Both compactions have run by now. The failure of the treatment comes first, then that of the
  // edges, then that of the triangles.
  return status != kOk ? status : edges != kOk ? edges : triangles;
}

}  // namespace tfe

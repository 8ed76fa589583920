/*
 * Runs the kernel's domain, tag and copy functions on small lattice meshes and checks the
 * resulting records. For colouring, Bodies lays tagged triangles round three known regions, a test
 * adds constraints, colour() runs the steps from the domain table to the domain tags, and
 * domains() reads back one number for each region. Constraints therefore have to be added before
 * colour(). The other tests build a few entities by hand and follow them through merging, copying
 * or replacement. Ids count from 1, and 0 stands for no entity, no tag or no record found.
 */
#include <gtest/gtest.h>
#include <tessiva/tag_system.h>

#include <set>
#include <vector>

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/domains/duplicates.h"
#include "kernel/domains/entity_copy.h"
#include "kernel/domains/subdomain_descriptions.h"
#include "kernel/domains/tags.h"
#include "kernel/mesh/attributes.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/elements.h"
#include "kernel/mesh/entities.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/stamps.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

using Ints = std::vector<int>;

void add_constraint(DomainSpecification& specification, const Ints& tags, const Ints& orientations,
                    const DomainOptions& options = {}) {
  ASSERT_EQ(tfe_domain_specification_add_constraint(specification, tags, orientations, options), kOk);
}

Ints base_tags_of(const tfe_mesh_t& mesh, int tag) {
  Ints tags(16);
  int count = 0;
  EXPECT_EQ(tessiva_tag_system_get_definition(mesh.tag_system.get(), tag, &count, tags.data()), kOk);
  tags.resize(count);
  return tags;
}

// A lattice with two bodies in it: a block of 3 x 3 x 3 cells with a core of one cell, and apart from it another block,
// thick enough to have tetrahedra that do not touch its surface. The normals leave each of the three.
class Bodies {
 public:
  enum Region { kExterior, kShell, kCore, kBlock };

  // The triangles round a region have its number as their tag, except the first of the shell.
  static constexpr int kOddTag = 9;

  Bodies() {
    tfe_mesh_t& mesh = *owner;
    mesh.vertices.set_kind(1, VertexKind::CubeCorner);
    mesh.vertices.cube_corners = 1;
    bool first_of_shell = true;
    for (const int t : LiveIds(mesh.tetras)) {
      for (int face = 0; face < 4; ++face) {
        const int other = mesh.tetras.neighbours[t][face];
        // An inner face is met from both of its tetrahedra, and only the one in the
        // higher-numbered region adds the triangle. Between core (2) and shell (1) that is the
        // core, so the tag is 2 and the normal points into the shell. A neighbour of 0 marks the
        // hull of the lattice, which gets no triangles.
        if (other == 0 || region_of(t) <= region_of(other)) continue;
        // The && keeps std::exchange from running in other regions, so exactly one triangle of the
        // shell gets the odd tag.
        const bool odd = region_of(t) == kShell && std::exchange(first_of_shell, false);
        add_triangle(mesh, outward_face(mesh.tetras.vertices[t], face), odd ? kOddTag : region_of(t));
      }
    }
    EXPECT_EQ(tfe_mesh_build_volume_connectivity(mesh), kOk);
    // The mesh keeps a pointer to this member, so constraints added later still count, but a
    // copied or moved Bodies would point to the old one. The member is declared before the mesh
    // and so outlives it.
    mesh.params.domain_specification = &specification;
  }

  Region region_of(int t) const {
    Vec3 centre;
    for (const int v : owner->tetras.vertices[t]) centre += owner->point(v) / 4;
    // The core lies within the shell's box, so it has to be tested first.
    if (Box{{2, 2, 2}, {3, 3, 3}}.contains(centre)) return kCore;
    if (Box{{1, 1, 1}, {4, 4, 4}}.contains(centre)) return kShell;
    return Box{{5, 1, 1}, {7, 3, 3}}.contains(centre) ? kBlock : kExterior;
  }

  // The first step that fails ends the run and its status is returned, which the test of failed
  // allocations relies on.
  int colour() const {
    tfe_mesh_t& mesh = *owner;
    TFE_TRY(tfe_tags_create_domain_table(mesh));
    TFE_TRY(tfe_tags_build_tag_system(mesh));
    TFE_TRY(tfe_mesh_store_face_side_domains(mesh));
    TFE_TRY(tfe_mesh_create_constraint_tags(mesh));
    TFE_TRY(tfe_mesh_build_domains(mesh));
    return tfe_mesh_create_domain_tags(mesh);
  }

  // For each region its domain, or -1 when it is excluded. All its tetrahedra must agree.
  Ints domains() const {
    std::array<std::set<int>, 4> seen;
    for (const int t : LiveIds(owner->tetras)) {
      seen[region_of(t)].insert(owner->tetras.is_excluded(t) ? -1 : owner->tetras.domain[t]);
    }
    Ints domains;
    // A region whose tetrahedra disagree adds several numbers, so the result grows beyond four and
    // the comparisons fail.
    for (const std::set<int>& of_region : seen) domains.insert(domains.end(), of_region.begin(), of_region.end());
    return domains;
  }

  DomainSpecification specification;
  TestMesh owner = make_lattice({.cells = 8, .spacing = 1, .boundary = false});
};

TEST(Colouring, GivesEachUnnamedRegionANewDomainAndTag) {
  const Bodies bodies;
  ASSERT_EQ(bodies.colour(), kOk);
  const Ints domains = bodies.domains();
  ASSERT_EQ(domains.size(), 4U);
  EXPECT_EQ(domains[Bodies::kExterior], -1);
  EXPECT_EQ(std::set(domains.begin(), domains.end()), (std::set{-1, 1, 2, 3}));

  // The set starts with 0 and the tags of the triangles, so insert() fails for a domain tag that
  // equals one of these or occurs twice.
  std::set<int> tags{0, Bodies::kShell, Bodies::kCore, Bodies::kBlock, Bodies::kOddTag};
  for (const Domain& domain : *bodies.owner->domains) EXPECT_TRUE(domain.in_use && tags.insert(domain.tag).second);

  // This call drops the domain array of the tetrahedra, and the rebuild must bring back the same
  // numbers from what was stored for the triangles, not hand out new ones.
  ASSERT_EQ(tfe_mesh_store_face_side_domains(*bodies.owner), kOk);
  EXPECT_FALSE(bodies.owner->tetras.domain.exists());
  ASSERT_EQ(tfe_mesh_build_domains(*bodies.owner), kOk);
  EXPECT_EQ(bodies.domains(), domains);
}

TEST(Colouring, ConstraintsNameRegionsByTheSidesOfTaggedTriangles) {
  Bodies bodies;
  // The normals leave each region, so -1 names the inner side.
  add_constraint(bodies.specification, {Bodies::kCore}, {-1});
  add_constraint(bodies.specification, {Bodies::kOddTag}, {-1});        // one triangle is enough
  add_constraint(bodies.specification, {Bodies::kCore, 77}, {-1, -1});  // takes the core from the first
  ASSERT_EQ(bodies.colour(), kOk);
  // A constraint's number is its domain's number: the shell gets 2 and the core 3. The block has
  // no constraint and takes the next number, 4. Domain 1 lost the core to the third constraint and
  // is not in use.
  EXPECT_EQ(bodies.domains(), (Ints{-1, 2, 3, 4}));
  EXPECT_FALSE((*bodies.owner->domains)[1].in_use);
}

TEST(Colouring, ADomainFillsOnlyTheFirstRegionThatSeesIt) {
  Bodies bodies;
  add_constraint(bodies.specification, {Bodies::kShell, Bodies::kBlock}, {-1, -1});
  ASSERT_EQ(bodies.colour(), kOk);
  const Ints domains = bodies.domains();
  // Shell and block both ask for domain 1. One of them gets it and the other a new domain, so with
  // the core and the excluded exterior there are four different values.
  EXPECT_EQ(std::ranges::count(domains, 1), 1);
  EXPECT_EQ(std::set(domains.begin(), domains.end()).size(), 4U);
}

TEST(Colouring, OutsideComponentsStayWholeWhateverTheirDomains) {
  Bodies bodies;
  bodies.owner->params.components = Components::Outside;
  add_constraint(bodies.specification, {Bodies::kShell}, {-1});
  add_constraint(bodies.specification, {Bodies::kBlock}, {-1});
  ASSERT_EQ(bodies.colour(), kOk);
  // Shell and block both border the exterior and stay, though their domains differ. The core
  // borders only the shell and is excluded, where it would otherwise get a new domain.
  EXPECT_EQ(bodies.domains(), (Ints{-1, 1, -1, 2}));
}

TEST(Colouring, DroppingKeepsOnlyTheSurfaceOfKeptDomains) {
  Bodies bodies;
  tfe_mesh_t& mesh = *bodies.owner;
  add_constraint(bodies.specification, {Bodies::kCore}, {-1}, {.keep = true});
  ASSERT_EQ(bodies.colour(), kOk);
  ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  // Each triangle gets a surface complex of its own: 108 round the shell, 12 round the core and 48
  // round the block. Only the core's 12 may remain.
  for (const int f : LiveIds(mesh.triangles)) {
    int s = 0;
    ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Triangle, mesh.triangles.vertices[f], s), kOk);
    ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, s, Ints{f}), kOk);
  }

  ASSERT_EQ(tfe_mesh_drop_unwanted_domains(mesh), kOk);
  EXPECT_EQ(bodies.domains(), (Ints{-1, -1, 1, -1}));
  EXPECT_EQ(mesh.triangles.count, 12);
  // Each of the 12 triangles has 3 edges and shares each with one other: 12 * 3 / 2 = 18.
  EXPECT_EQ(mesh.edges.count, 18);
  EXPECT_EQ(tfe_surface_complex_count(mesh) - mesh.surface_complexes.deleted, 12);
  for (const int f : LiveIds(mesh.triangles)) {
    EXPECT_EQ(mesh.triangles.tag[f], Bodies::kCore);
    EXPECT_EQ(tfe_mesh_surface_element_first(mesh, f), f);
  }
  EXPECT_TRUE(is_valid(mesh));
}

TEST(Colouring, ReportsEveryFailedAllocation) {
  const auto live = live_allocations();
  for (int n = 1;; ++n) {
    Bodies bodies;
    bodies.owner->params.components = Components::Outside;
    add_constraint(bodies.specification, {Bodies::kShell}, {-1}, {.keep = true});
    // Set up after the mesh, so that only colouring and dropping can fail, and destroyed before
    // it. From the nth allocation on all fail, and the status must say so. The loop ends once n
    // exceeds the number of allocations needed.
    const FailingAllocation failure(n, FailingAllocation::Mode::FromThenOn);
    int status = bodies.colour();
    if (status == kOk) status = tfe_mesh_drop_unwanted_domains(*bodies.owner);
    ASSERT_EQ(status, failure.happened() ? kNoMemory : kOk) << n;
    if (status == kOk) break;
  }
  EXPECT_EQ(live_allocations(), live);
}

TEST(Colouring, FlagsTheSurfaceThatBoundsTetrahedra) {
  const TestMesh owner = make_lattice();
  tfe_mesh_t& mesh = *owner;
  const Lattice lattice;
  // The legs of this triangle are two cells long, so no tetrahedron has it as a face or its edge
  // as an edge. The second edge spans a single cell and does belong to tetrahedra.
  const Triangle loose{lattice.vertex(0, 0, 0), lattice.vertex(2, 0, 0), lattice.vertex(0, 2, 0)};
  add_triangle(mesh, loose);
  add_edge(mesh, {loose[0], loose[1]});
  mesh.vertices.set_kind(lattice.vertex(1, 1, 1), VertexKind::Surface);
  add_edge(mesh, {lattice.vertex(1, 1, 1), lattice.vertex(1, 1, 2)});

  ASSERT_EQ(tfe_mesh_flag_surface_in_volume(mesh), kOk);
  ASSERT_EQ(mesh.edges.count, 2);
  for (const int e : LiveIds(mesh.edges)) {
    EXPECT_EQ(mesh.edges.has(e, EdgeFlag::InTetra), !holds(mesh.edges.vertices[e], loose[0]));
  }
  for (const int f : LiveIds(mesh.triangles)) {
    EXPECT_EQ(mesh.triangles.has(f, TriangleFlag::InTetra), mesh.triangles.vertices[f] != loose);
  }
}

TEST(DomainTable, CompositesAnswerThroughTheirChildren) {
  DomainSpecification specification;
  add_constraint(specification, {1}, {1}, {.keep = true, .second_option = true});
  add_constraint(specification, {2}, {1}, {.kind = DomainKind::Implicit});
  add_constraint(specification, {3}, {1}, {.kind = DomainKind::Artificial});
  const TestMesh owner;
  tfe_mesh_t& mesh = *owner;
  mesh.params.domain_specification = &specification;
  ASSERT_EQ(tfe_tags_create_domain_table(mesh), kOk);
  // The constraints made domains 1 to 3, so these become 4 to 8: 4 is empty, 5 holds 1 and 3, 6
  // holds 3 twice, 7 holds 6 and 4, and 8 holds 5 and 2.
  for (const Ints& children : {Ints{}, {1, 3}, {3, 3}, {6, 4}, {5, 2}}) {
    int domain = 0;
    ASSERT_EQ(tfe_tags_add_composite_domain(mesh, children, domain), kOk);
  }
  ASSERT_EQ(tfe_tags_add_child(mesh, 7, 7), kOk);  // a cycle must not hang

  const auto those_with = [&](auto predicate) {
    Ints domains;
    for (int domain = 0; domain <= 9; ++domain) {
      if (predicate(mesh, domain)) domains.push_back(domain);
    }
    return domains;
  };
  EXPECT_EQ(those_with(tfe_tags_any_implicit), (Ints{2, 8}));
  EXPECT_EQ(those_with(tfe_tags_any_artificial), (Ints{3, 5, 6, 7, 8}));
  // An empty composite does not count as artificial, so 7 fails because of 4, just as 5 fails
  // because of 1.
  EXPECT_EQ(those_with(tfe_tags_all_artificial), (Ints{3, 6}));
  // The empty composite 4 counts as explicit, and so do 0 and 9, which are no domains of the
  // table.
  EXPECT_EQ(those_with(tfe_tags_is_explicit_only), (Ints{0, 1, 4, 9}));
  EXPECT_EQ(those_with(tfe_tags_any_kept), (Ints{1, 5, 8}));
  // This option is read from the domain itself: 5 holds 1 and is still not listed.
  EXPECT_EQ(those_with(tfe_tags_second_option), (Ints{1}));
  EXPECT_EQ(those_with([](auto& m, int d) { return tfe_tags_refers_to_constraint(m, d, 1); }), (Ints{1, 5, 8}));

  // Domain 4 must get its own copy of the children of 8, because those are freed next. It then has
  // 2 as a child and is implicit, and so is 7, which holds 4.
  ASSERT_EQ(tfe_tags_copy_record(mesh, 8, mesh, 4), kOk);
  tfe_tags_free_children(mesh, 8);
  EXPECT_EQ(those_with(tfe_tags_any_implicit), (Ints{2, 4, 7}));
}

TEST(Tags, AMergedTagStandsForBoth) {
  const struct {
    int target;
    int other;
    Ints expected;
  } cases[] = {{5, 0, {5}}, {0, 7, {7}}, {5, 5, {5}}, {7, 5, {5, 7}}};
  // Tag 0 adds nothing to a merge and equal tags stay one. Tags 7 and 5 give a tag whose
  // definition lists both in ascending order.
  for (const auto& c : cases) {
    const TestMesh owner = make_lattice({.cells = 1});
    tfe_mesh_t& mesh = *owner;
    for (const int v : {1, 3, 4}) ASSERT_EQ(tfe_mesh_set_vertex_tag(mesh, v, c.target), kOk);
    ASSERT_EQ(tfe_mesh_set_vertex_tag(mesh, 2, c.other), kOk);
    ASSERT_EQ(tfe_mesh_set_triangle_tag(mesh, 1, c.other), kOk);
    ASSERT_EQ(tfe_tags_build_tag_system(mesh), kOk);

    ASSERT_EQ(tfe_mesh_merge_face_tag_into_vertex(mesh, 3, 1), kOk);
    // The option holds back only the merge from a face into a vertex: vertex 4 keeps its tag,
    // while vertices 1 and 2 still merge below.
    mesh.params.resilient.propagate_tag_on_entity_collapse = false;
    ASSERT_EQ(tfe_mesh_merge_face_tag_into_vertex(mesh, 4, 1), kOk);
    ASSERT_EQ(tfe_mesh_merge_vertex_tags(mesh, 1, 2), kOk);
    EXPECT_EQ(base_tags_of(mesh, mesh.vertices.tag[1]), c.expected);
    EXPECT_EQ(mesh.vertices.tag[3], mesh.vertices.tag[1]);
    EXPECT_EQ(mesh.vertices.tag[4], c.target);
  }
}

TEST(Duplicates, TheNewestSurvivesWithAllTheTags) {
  const TestMesh owner = make_lattice({.cells = 1, .boundary = false});
  tfe_mesh_t& mesh = *owner;
  mesh.params.verbose = 4;
  const int first = add_triangle(mesh, {1, 2, 4}, 10);
  add_triangle(mesh, {4, 2, 1}, 11);
  const int newest = add_triangle(mesh, {2, 4, 1}, 12);
  add_triangle(mesh, {1, 4, 3}, 13);
  add_edge(mesh, {1, 2}, 20);
  const int edge = add_edge(mesh, {2, 1}, 21);
  int quad = 0;
  ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, Ints{1, 2, 4, 3}, quad), kOk);
  // The quadrangle is made of the first triangle, which the merge deletes as a duplicate, and
  // triangle 4. It cannot outlive that, so triangle 4 must end up in no complex.
  ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, quad, Ints{first, 4}), kOk);
  ASSERT_EQ(tfe_mesh_build_surface_connectivity(mesh), kOk);
  ASSERT_EQ(tfe_tags_build_tag_system(mesh), kOk);

  ASSERT_EQ(tfe_mesh_merge_duplicates(mesh), kOk);
  EXPECT_TRUE(owner.said("Merged 1 duplicate edges and 2 duplicate faces"));
  EXPECT_EQ(tfe_mesh_find_face(mesh, {1, 2, 4}), newest);
  EXPECT_EQ(base_tags_of(mesh, mesh.triangles.tag[newest]), (Ints{10, 11, 12}));
  EXPECT_EQ(base_tags_of(mesh, mesh.edges.tag[edge]), (Ints{20, 21}));
  EXPECT_EQ(tfe_surface_complex_of_triangle(mesh, 4), 0);
  EXPECT_TRUE(is_valid(mesh));
}

TEST(EntityCopy, TakesTheValuesButNotTheOwnerOrAFalseCache) {
  const TestMesh source = make_lattice({.cells = 2, .spacing = 7});
  const TestMesh target = make_lattice({.cells = 1});
  ASSERT_EQ(tfe_mesh_set_vertex_tag(*source, 27, 5), kOk);
  ASSERT_EQ(tfe_mesh_set_edge_global_id(*source, 9, 6), kOk);
  source->triangles.set(20, TriangleFlag::Required);
  // With no quality stored in the source, the copy must mark the target's quality as unset, since
  // the old value there belongs to another tetrahedron.
  source->tetras.quality.release();
  // The copied stamp is far above the target's own counter. The copy must raise that counter, or a
  // later stamp could reach 1000 and make the tetrahedron look already visited.
  source->tetras.stamp[40] = source->tetras.stamp.counter = 1000;
  int c = 0;
  ASSERT_EQ(tfe_complex_store_create(*target), kOk);
  ASSERT_EQ(tfe_complex_add(*target, ComplexType::Tetrahedron, Ints{1, 2, 3, 5}, c), kOk);
  ASSERT_EQ(tfe_complex_set_tetras(*target, c, Ints{1}), kOk);

  ASSERT_EQ(tfe_mesh_copy_vertex(*source, 27, *target, 1), kOk);
  ASSERT_EQ(tfe_mesh_copy_edge(*source, 9, *target, 1, {3, 4}), kOk);
  ASSERT_EQ(tfe_mesh_copy_face(*source, 20, *target, 1, {3, 4, 5}), kOk);
  ASSERT_EQ(tfe_mesh_copy_tetra(*source, 40, *target, 1, {3, 4, 5, 6}), kOk);
  EXPECT_EQ(target->point(1), (Vec3{14, 14, 14}));
  EXPECT_EQ(target->vertices.size[1], 7);
  EXPECT_EQ(target->vertices.tag[1], 5);
  EXPECT_EQ(target->edges.input_id[1], 6);
  EXPECT_TRUE(target->triangles.is_required(1));
  EXPECT_EQ(target->tetras.vertices[1], (Tetra{3, 4, 5, 6}));
  // The neighbours are copied as they stand, so they are still tetrahedron numbers of the source
  // mesh.
  EXPECT_EQ(target->tetras.neighbours[1], source->tetras.neighbours[40]);
  EXPECT_EQ(target->tetras.quality[1], kUnsetQuality);
  EXPECT_EQ(tfe_complex_of_tetra(*target, 1), 0);
  EXPECT_GT(tfe_mesh_next_tet_stamp(*target), target->tetras.stamp[1]);
}

TEST(SubdomainDescriptions, FollowEachSideOfAReplacedTriangle) {
  const TestMesh owner = make_lattice({.cells = 1, .boundary = false});
  tfe_mesh_t& mesh = *owner;
  const int old_triangle = add_triangle(mesh, {1, 2, 3});
  const int new_triangle = add_triangle(mesh, {2, 4, 3});
  int id = 0;
  ASSERT_EQ(tfe_mesh_add_subdomain_description(mesh, {2, 3, 1}, 10, id), kOk);
  mesh.descriptions.records[id].orientation = 1;
  // The map must take in the record that is already there, and the records added after it must be
  // found as well.
  ASSERT_EQ(tfe_mesh_build_subdomain_map(mesh), kOk);
  ASSERT_EQ(tfe_mesh_add_subdomain_description(mesh, {1, 3, 2}, 20, id), kOk);
  ASSERT_EQ(tfe_mesh_add_subdomain_description(mesh, {5, 6, 7}, 30, id), kOk);
  const auto record_of = [&](const Triangle& key) {
    const int found = tfe_mesh_subdomain_description_of_face(mesh, key);
    const SubdomainDescription record = found == 0 ? SubdomainDescription{} : mesh.descriptions.records[found];
    return Ints{record.tag, record.triangle, record.orientation};
  };

  ASSERT_EQ(tfe_mesh_move_subdomain_description(mesh, old_triangle, new_triangle), kOk);
  EXPECT_EQ(record_of({1, 2, 3}), (Ints{0, 0, 0}));
  // Keys match under rotation but not reversal, so each side has its own record. (4, 3, 2) turns
  // the same way as the new triangle (2, 4, 3) and gets tag 10; (2, 3, 4) is its other side and
  // gets 20.
  EXPECT_EQ(record_of({4, 3, 2}), (Ints{10, new_triangle, 1}));
  EXPECT_EQ(record_of({2, 3, 4}), (Ints{20, new_triangle, 0}));

  mesh.triangles.set(new_triangle, TriangleFlag::Generated);
  // Moving away from a triangle flagged Generated carries the tag along but leaves triangle and
  // orientation at 0.
  ASSERT_EQ(tfe_mesh_move_subdomain_description(mesh, new_triangle, old_triangle), kOk);
  EXPECT_EQ(record_of({1, 2, 3}), (Ints{10, 0, 0}));

  tfe_mesh_delete_subdomain_description(mesh, tfe_mesh_subdomain_description_of_face(mesh, {1, 2, 3}));
  EXPECT_EQ(mesh.descriptions.records.count(), 2);
  EXPECT_EQ(record_of({6, 7, 5}), (Ints{30, 0, 0}));
}

TEST(SubdomainDescriptions, InputKeysBecomeMeshVertices) {
  const TestMesh owner = make_lattice({.cells = 1});
  tfe_mesh_t& mesh = *owner;
  for (int v = 1; v <= 4; ++v) ASSERT_EQ(tfe_mesh_set_vertex_input_id(mesh, v, 100 + v), kOk);
  int id = 0;
  ASSERT_EQ(tfe_mesh_build_input_subdomain_map(mesh), kOk);
  for (const Triangle& key : {Triangle{101, 102, 103}, {104, 103, 999}, {102, 103, 104}}) {
    ASSERT_EQ(tfe_mesh_add_input_subdomain_description(mesh, key, key[0], id), kOk);
    mesh.input_descriptions.records[id].input_index = id;
  }

  ASSERT_EQ(tfe_mesh_build_input_vertex_map(mesh), kOk);
  ASSERT_EQ(tfe_mesh_translate_input_subdomain(mesh, 1, id), kOk);
  EXPECT_EQ(tfe_mesh_input_subdomain_description_of_face(mesh, {101, 102, 103}), 0);
  // Translating record 1 takes it out, and the last record, 3, moves into its place. The lookup by
  // key must already give the new number.
  EXPECT_EQ(tfe_mesh_input_subdomain_description_of_reversed_face(mesh, {104, 103, 102}), 1);

  ASSERT_EQ(tfe_mesh_translate_input_subdomains(mesh), kOk);
  EXPECT_TRUE(mesh.input_descriptions.records.empty());
  std::vector<Ints> records;
  for (const auto& r : mesh.descriptions.records)
    records.push_back({r.key[0], r.key[1], r.key[2], r.tag, r.input_index});
  // The order follows from that move: input record 3 comes before record 2. No vertex has input id
  // 999, so that corner becomes 0, and the record is kept with its tag and input index.
  EXPECT_EQ(records, (std::vector<Ints>{{1, 2, 3, 101, 1}, {2, 3, 4, 102, 3}, {4, 3, 0, 104, 2}}));
}

}  // namespace
}  // namespace tfe::test

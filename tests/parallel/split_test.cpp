/*
 * Drives the split of one subdomain into two children, first as a whole run through
 * tfe_tsplit_run, then stage by stage on a small lattice. Family prepares the root and receives
 * the children. CutCube brings a parent to the point where its sides are assigned, so that a test
 * can call marking or distribution itself; there the mesh is distributed before the pending
 * triangles.
 */
#include "parallel/split.h"

#include "api/host.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/entity_hashes.h"
#include "kernel/mesh/entity_slots.h"
#include "kernel/mesh/surface_complexes.h"
#include "kernel/search/voxel_grid.h"
#include "parallel/distribution.h"
#include "parallel/subdomain_count.h"
#include "support/failing_allocator.h"
#include "support/mesh_fixtures.h"
#include "support/mesh_validity.h"

namespace tfe::test {
namespace {

// The root of a run, and the children that a split gives it.
struct Family {
  Owned<tfe_subdomain_t> root;
  std::array<Owned<tfe_subdomain_t>, 2> children;

  explicit Family(const Host& host) { EXPECT_EQ(tfe_subdomain_prepare_root(*host.session, root), kOk); }
  int split() { return tfe_tsplit_run(*root, children[0], children[1]); }
};

std::array<int, 4> parts_of(const tfe_subdomain_t& subdomain) {
  const PartRange& parts = subdomain.mesh->parts;
  return {parts.first, parts.middle, parts.last, parts.total};
}

// By input id.
std::map<int, Vec3> interface_vertices_of(const tfe_mesh_t& mesh) {
  std::map<int, Vec3> points;
  for (const int v : LiveIds(mesh.vertices)) {
    if (!mesh.vertices.has(v, VertexFlag::Interface)) continue;
    EXPECT_LE(v, mesh.vertices.box_watermark);
    // An input id names one interface vertex. A second one would be refused by emplace and drop
    // out of the comparison between the children.
    EXPECT_TRUE(points.emplace(mesh.vertices.input_id[v], mesh.point(v)).second) << "vertex " << v;
  }
  return points;
}

TEST(Split, GivesEachChildItsShareOfTheSurfaceAndBothTheSameInterface) {
  const HostMesh surface = sphere(10);
  const Host host(surface, {{"number_of_subdomains", "5"}});
  Family family(host);
  // Taken before the split, so that the volume compared below does not depend on what is left in
  // the parent.
  const Snapshot cube = snapshot_of(*family.root->mesh);
  ASSERT_EQ(family.split(), kOk);
  const tfe_subdomain_t& first = *family.children[0];
  const tfe_subdomain_t& second = *family.children[1];

  // Five parts fall into 1 to 3 and 4 to 5, with middles (1 + 3) / 2 = 2 and (4 + 5) / 2 = 4 in
  // whole numbers.
  EXPECT_EQ(parts_of(first), (std::array{1, 2, 3, 0}));
  EXPECT_EQ(parts_of(second), (std::array{4, 4, 5, 0}));
  EXPECT_NEAR(tfe_subdomain_triangle_count(first), 1200, 60);
  EXPECT_NEAR(snapshot_of(*first.mesh).volume + snapshot_of(*second.mesh).volume, cube.volume, 1e-9 * cube.volume);

  const std::map<int, Vec3> interface = interface_vertices_of(*first.mesh);
  ASSERT_TRUE(interface == interface_vertices_of(*second.mesh));
  ASSERT_GT(interface.size(), 100U);
  // The map is sorted by id, so its ends are the lowest and the highest. Interface ids lie below
  // both fresh ranges, which do not overlap, so new vertices of the two children cannot share an
  // id.
  EXPECT_GT(interface.begin()->first, 0);
  EXPECT_LT(interface.rbegin()->first, first.ids.fresh_vertices.first);
  EXPECT_LT(first.ids.fresh_vertices.last, second.ids.fresh_vertices.first);

  // A triangle found in both children counts once here; equality with the input means that none is
  // lost and none is added.
  std::set<Triangle> handed_down;
  for (const tfe_subdomain_t* child : {&first, &second}) {
    EXPECT_TRUE(is_valid(*child->mesh));
    EXPECT_TRUE(holds_its_surface(*child->mesh));
    EXPECT_GT(child->pending.triangles.count(), 100);
    for (int f = 1; f <= tfe_subdomain_triangle_count(*child); ++f) {
      handed_down.insert(seed_keys_of(*child, tfe_subdomain_triangle_vertices(*child, f))[0]);
    }
  }
  std::set<Triangle> input;
  for (const Element<3>& triangle : surface.triangles) input.insert(triangle.vertices);
  EXPECT_TRUE(handed_down == input);
}

TEST(Split, KeepsTheNumbersOfTheDomains) {
  const Host host(sphere(1), {{"number_of_subdomains", "2"}});
  const Owned<tessiva_tfe_domain_specification_t> domains(tessiva_tfe_domain_specification_new(host.context),
                                                          {&tessiva_tfe_domain_specification_delete});
  const int tag = 1;
  const int behind = -1;
  ASSERT_EQ(tessiva_tfe_domain_specification_add_explicit_constraint(domains.get(), &tag, &behind, 1, 1, 0), 0);
  tessiva_tfe_session_set_domain_specification(host.session, domains.get());

  Family family(host);
  tfe_mesh_t& parent = *family.root->mesh;
  int added = 0;
  ASSERT_EQ(tfe_tags_create_domain_table(parent), kOk);
  ASSERT_EQ(tfe_tags_add_domain(parent, added), kOk);
  (*parent.domains)[added].tag = 77;

  ASSERT_EQ(family.split(), kOk);
  for (const Owned<tfe_subdomain_t>& child : family.children) {
    // The count comes first because the same index is then read in the child's table.
    ASSERT_EQ(tfe_tags_domain_count(*child->mesh), tfe_tags_domain_count(parent));
    EXPECT_EQ((*child->mesh->domains)[added].tag, 77);
  }
}

TEST(Split, AnInterruptAtAnyPointOrALackOfFreshIdsLeavesNoChildAndNoLeak) {
  const auto stop_at_zero = [](int* stop, void* polls_left) {
    *stop = --*static_cast<int*>(polls_left) < 0 ? 1 : 0;
    return 0;
  };
  const Host host(sphere(1), {{"number_of_subdomains", "2"}});
  const auto live = live_allocations();
  int status = kInterrupted;
  int polls = 0;
  // The polls allowed before a stop run 0, 1, 3, 7, 15 and so on. Once a round has enough of them,
  // the split runs on until its few fresh ids give out, and kFailure ends the loop.
  for (; status == kInterrupted; polls = 2 * polls + 1) {
    Family family(host);
    family.root->ids.fresh_vertices = {100, 101};
    int polls_left = polls;
    tfe_subdomain_set_interrupt(*family.root, stop_at_zero, &polls_left);
    status = family.split();
    // A negative remainder shows that the callback did ask for a stop.
    EXPECT_EQ(status, polls_left < 0 ? kInterrupted : kFailure);
    EXPECT_FALSE(family.children[0] || family.children[1]);
  }
  // The step after the last round has already been taken, so a value above 15 means that a round
  // with 7 polls was still interrupted, by an eighth.
  EXPECT_GT(polls, 15);
  EXPECT_EQ(live_allocations(), live);
}

// A cube of tetrahedra, cut along its middle plane x = 1000.
class CutCube : public testing::Test {
 protected:
  void SetUp() override {
    // Swaps the mesh objects and not their owners, so the reference in mesh stays good. TearDown
    // swaps them back, and each owner frees what it made.
    std::swap(*parent->mesh, *cube);
    ASSERT_EQ(tfe_mesh_ensure_surface_connectivity(mesh), kOk);
    parent->ids.fresh_vertices = {100, 200};
    tfe_subdomain_shift_boundary_ids(*parent);
    ASSERT_EQ(tfe_tsplit_assign_sides(*parent, zone.plane, sides), kOk);
  }
  void TearDown() override { std::swap(*parent->mesh, *cube); }

  const Lattice lattice;
  TestHost host;
  TestMesh cube = make_lattice(lattice);
  Owned<tfe_subdomain_t> parent = tfe_subdomain_new(*host.session);
  Owned<tfe_subdomain_t> first = tfe_subdomain_new(*host.session);
  Owned<tfe_subdomain_t> second = tfe_subdomain_new(*host.session);
  tfe_mesh_t& mesh = *parent->mesh;
  CutZone zone{.plane = {.centre = {1000, 0, 0}, .axis = {1, 0, 0}}};
  Sides sides;
  // Members are built in order of declaration, so the children have to stand above this line, as
  // the parent does above mesh.
  Heirs heirs{{{kFirstSide, *first}, {kSecondSide, *second}}};
};

TEST_F(CutCube, TheZoneToOptimiseReachesTheUpperFacesOfTheModelsBox) {
  const auto zone_size = [&] {
    tfe_intlist_t tetras;
    EXPECT_EQ(tfe_tsplit_mark_layers(*parent, {.centre = {500, 0, 0}, .axis = {1, 0, 0}}, 2, tetras), kOk);
    return tetras.count();
  };
  mesh.input_box = {{0, 0, 0}, {2000, 2000, 2000}};
  const int without_voxels = zone_size();
  // Rules out that the two counts agree merely because both zones are nearly empty.
  EXPECT_GT(without_voxels, mesh.tetras.count / 2);
  mesh.voxel_grid = tfe_voxgrid_new(mesh.input_box, 2);
  EXPECT_EQ(zone_size(), without_voxels);
}

TEST_F(CutCube, DistributionFailsRatherThanLoseAPendingTriangleThatNoChildCanTake) {
  ASSERT_EQ(tfe_tsplit_distribute_mesh(*parent, sides, heirs), kOk);
  // Index 1 in x is the cutting plane, and index 2 lies on the side to which the axis points.
  const int on_first = lattice.vertex(2, 0, 0);
  const int on_both = lattice.vertex(1, 0, 0);
  const int on_second = lattice.vertex(0, 0, 0);

  ASSERT_EQ(parent->pending.triangles.push({.vertices = {on_both, on_second, lattice.vertex(1, 1, 1)}}), kOk);
  EXPECT_EQ(tfe_tsplit_distribute_pending(*parent, zone, heirs), kOk);
  EXPECT_EQ(first->pending.triangles.count(), 0);
  EXPECT_EQ(second->pending.triangles.count(), 1);

  // The triangle now has a vertex on either side of the plane, so neither child holds all three.
  // The list counts from 1.
  parent->pending.triangles[1].vertices[2] = on_first;
  EXPECT_EQ(tfe_tsplit_distribute_pending(*parent, zone, heirs), kFailure);
}

TEST_F(CutCube, AQuadrangleOnTheInterfaceNamesTheTrianglesOfItsOwnChild) {
  const std::array ring{lattice.vertex(1, 0, 0), lattice.vertex(1, 1, 0), lattice.vertex(1, 1, 1),
                        lattice.vertex(1, 0, 1)};
  // Takes one id in the first child alone, so that the two children number the halves differently.
  add_triangle(mesh, {ring[0], ring[2], lattice.vertex(2, 1, 1)});
  const std::array halves{add_triangle(mesh, {ring[0], ring[1], ring[2]}),
                          add_triangle(mesh, {ring[0], ring[2], ring[3]})};
  int quadrangle = 0;
  ASSERT_EQ(tfe_surface_complex_store_alloc(mesh), kOk);
  ASSERT_EQ(tfe_surface_complex_add(mesh, SurfaceComplexKind::Quadrangle, ring, quadrangle), kOk);
  ASSERT_EQ(tfe_surface_complex_set_triangles(mesh, quadrangle, halves), kOk);
  // SetUp assigned the sides before this quadrangle existed, so its side is given by hand.
  ASSERT_EQ(sides.of_surface_complex.assign(1, kFirstSide), kOk);

  ASSERT_EQ(tfe_tsplit_distribute_mesh(*parent, sides, heirs), kOk);
  const tfe_mesh_t& child = *first->mesh;
  ASSERT_EQ(tfe_surface_complex_count(child), 1);
  EXPECT_EQ(tfe_surface_complex_count(*second->mesh), 0);
  // An id carried over from the other numbering could name the extra triangle, whose vertex at x
  // index 2 is off the plane.
  for (const int f : tfe_surface_complex_get_triangles(child, 1)) {
    for (const int v : child.triangles.vertices[f]) EXPECT_EQ(child.point(v).x, 1000) << "triangle " << f;
  }
}

}  // namespace
}  // namespace tfe::test

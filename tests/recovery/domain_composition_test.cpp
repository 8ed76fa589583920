#include <map>

#include "kernel/constraints/domain_specification.h"
#include "kernel/domains/colouring.h"
#include "kernel/domains/domain_table.h"
#include "kernel/mesh/element_geometry.h"
#include "recovery/domain_closing.h"
#include "recovery/recovery_fixture.h"

namespace tfe::test {
namespace {

// The domain behind the triangles of these tags.
struct Constraint {
  std::vector<int> tags;
  DomainOptions options{};
};

// A resilient recovery of a surface whose domains are declared on the sides of its triangles.
struct DeclaredDomains {
  DomainSpecification specification;
  Recovery run;
  tfe_mesh_t& mesh = run.mesh;

  DeclaredDomains(const HostMesh& surface, const std::vector<Constraint>& constraints) : run(surface) {
    for (const auto& [tags, options] : constraints) {
      const std::vector<int> behind(tags.size(), -1);
      Recovery::require(tfe_domain_specification_add_constraint(specification, tags, behind, options));
    }
    mesh.params.domain_specification = &specification;
    mesh.params.resilient_insertion = mesh.params.resilient.intersect_surface_entities = true;
    Recovery::require(tfe_tags_create_domain_table(mesh));
    Recovery::require(tfe_mesh_store_face_side_domains(mesh));
    Recovery::require(tfe_mesh_create_constraint_tags(mesh));
  }

  // In input units, by domain; what has none is left out.
  std::map<int, double> volumes() {
    Recovery::require(tfe_mesh_build_domains(mesh));
    std::map<int, double> sums;
    for (const int t : LiveIds(mesh.tetras)) {
      sums[mesh.tetras.domain[t]] +=
          tfe_geom_orient3d(mesh, mesh.tetras.vertices[t]) / 6 / std::pow(mesh.frame.scale, 3);
    }
    sums.erase(0);
    return sums;
  }

  double area() const {
    double sum = 0;
    for (const int f : LiveIds(mesh.triangles)) sum += tfe_geom_triangle_area(mesh, mesh.triangles.vertices[f]);
    return sum / square(mesh.frame.scale);
  }
};

HostMesh two_cubes(double size, const Vec3& shift) {
  return joined(tagged(box(1), 1), tagged(scaled(box(1), size, shift), 2));
}

// They share a box of 0.5 x 0.6 x 0.75, and each has three of its sides.
const HostMesh kOverlapping = two_cubes(1, {0.5, 0.4, 0.25});
constexpr double kShared = 0.225;
constexpr double kThreeSides = 1.125;

const HostMesh kNested = two_cubes(0.5, {0.2, 0.3, 0.25});
const HostMesh kApart = two_cubes(1, {2, 0.1, 0.2});

constexpr DomainOptions kKept{.keep = true};
constexpr DomainOptions kImplicit{.kind = DomainKind::Implicit};
constexpr DomainOptions kArtificial{.kind = DomainKind::Artificial};

TEST(DomainComposition, GivesEachRegionItsDomainAndDropsTheTrianglesInsideOne) {
  const struct {
    const char* name;
    const HostMesh& surface;
    std::vector<Constraint> constraints;
    std::map<int, double> volumes;
    double area;
  } cases[] = {
      {"one domain is the union", kOverlapping, {{{1, 2}}}, {{1, 2 - kShared}}, 12 - 2 * kThreeSides},
      {"the first domain wins", kOverlapping, {{{1}}, {{2}}}, {{1, 1}, {2, 1 - kShared}}, 12 - kThreeSides},
      {"an explicit domain wins over an implicit one",
       kOverlapping,
       {{{1}, kImplicit}, {{2}, kKept}},
       {{1, 1 - kShared}, {2, 1}},
       12 - kThreeSides},
      {"an artificial domain makes a composite",
       kOverlapping,
       {{{1}}, {{2}, kArtificial}},
       {{1, 1 - kShared}, {2, 1 - kShared}, {3, kShared}},
       12},
      {"an undeclared region joins the domain around it", kNested, {{{1}}}, {{1, 1}}, 6},
      {"an undeclared body is outside", kApart, {{{1}}}, {{1, 1}}, 6},
      {"each piece of a domain has its record", kApart, {{{1, 2}}}, {{1, 1}, {2, 1}}, 12},
      {"nothing to compose", kApart, {{{1}, kImplicit}}, {{1, 1}}, 12},
  };
  for (const auto& [name, surface, constraints, volumes, area] : cases) {
    SCOPED_TRACE(name);
    DeclaredDomains domains(surface, constraints);
    ASSERT_EQ(tfe_recover_surface(domains.mesh), kOk);
    EXPECT_TRUE(domains.run.is_intact());
    EXPECT_TRUE(holds_its_surface(domains.mesh));
    EXPECT_NEAR(domains.area(), area, 1e-3);

    std::map<int, double> found = domains.volumes();
    EXPECT_EQ(found.size(), volumes.size());
    for (const auto& [domain, volume] : volumes) EXPECT_NEAR(found[domain], volume, 1e-3) << "domain " << domain;
  }
}

// The unit cube without the four triangles of its top face that lie near its centre: a domain that leaks outside.
HostMesh open_box() {
  HostMesh surface = tagged(box(4), 1);
  std::erase_if(surface.triangles, [&](const Element<3>& triangle) {
    Vec3 centre;
    for (const int v : triangle.vertices) centre += surface.point(v) / 3;
    return std::abs(centre.z - 1) < 1e-9 && std::abs(centre.x - 0.5) < 0.26 && std::abs(centre.y - 0.5) < 0.26;
  });
  return surface;
}

// A domain that leaks to the outside loses its triangles, unless a wrap closes it later, its own or the outer one: then
// its triangles stay, with the domain on their inner side.
TEST(DomainComposition, LeavesALeakingDomainToAWrap) {
  const struct {
    const char* name;
    bool own_wrap;
    bool outer_wrap;
    double area;
  } cases[] = {
      {"no wrap", false, false, 0},
      {"its own wrap", true, false, 5.75},
      {"the outer wrap", false, true, 5.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeclaredDomains domains(open_box(), {{{1}, {.second_option = c.own_wrap}}});
    domains.mesh.params.wrap.outside_component = c.outer_wrap;
    ASSERT_EQ(tfe_recover_surface(domains.mesh), kOk);
    EXPECT_NEAR(domains.area(), c.area, 1e-9);
    for (const int f : LiveIds(domains.mesh.triangles)) {
      EXPECT_EQ(domains.mesh.triangles.side_domains[f], (std::array{0, 1})) << "triangle " << f;
    }
  }
}

TEST(DomainComposition, PiecesShareTheirDomainsTagAndTheRestOfAnAbsorbedBoundaryInheritsTags) {
  DeclaredDomains apart(kApart, {{{1, 2}}});
  ASSERT_EQ(tfe_recover_surface(apart.mesh), kOk);
  const IdList<Domain>& records = *apart.mesh.domains;
  ASSERT_EQ(records.count(), 2);
  EXPECT_EQ(records[2].tag, records[1].tag);
  EXPECT_TRUE(tfe_tags_refers_to_constraint(apart.mesh, 2, 1));

  // The shared box is the smallest region, so the first cube absorbs it through the second cube's triangles.
  DeclaredDomains overlapping(kOverlapping, {{{1}}, {{2}}});
  tfe_mesh_t& mesh = overlapping.mesh;
  ASSERT_EQ(tfe_recover_surface(mesh), kOk);
  int both = 0;
  ASSERT_EQ(tfe_tags_composite_of_pair(mesh, 1, 2, both), kOk);
  for (const int f : LiveIds(mesh.triangles)) {
    const auto [front, back] = mesh.triangles.side_domains[f];
    EXPECT_EQ(mesh.triangles.tag[f] == both, front != 0 && back != 0) << "triangle " << f;
  }
}

// Every explicit domain touched by a missing triangle is wrapped; one of which nothing was recovered has no inside
// seed, so the wrap gives it no tetrahedron and the domain vanishes without an error.
TEST(DomainClosing, WrapsEveryExplicitDomainLeftOpen) {
  const struct {
    const char* name;
    HostMesh surface;
    DomainOptions options;
    bool wraps;
    bool vanishes;
  } cases[] = {
      {"explicit", twisted(3), {}, true, false},
      {"implicit", twisted(3), kImplicit, false, false},
      {"all missing",
       {.points = {{-2, -1, 0}, {2, -1, 0}, {0, 2.5, 0}, {0, 0, -0.1}, {0, 0, 0.1}}, .triangles = {{{1, 2, 3}, 1}}},
       {},
       true,
       true},
  };
  for (const auto& [name, surface, options, wraps, vanishes] : cases) {
    SCOPED_TRACE(name);
    DeclaredDomains domains(surface, {{{1, 2, 3}, options}});
    domains.mesh.params.verbose = 5;
    ASSERT_GT(domains.run.state.missing.triangles.live_count(), 0);
    ASSERT_EQ(tfe_nru_finalize(domains.mesh, domains.run.state), kOk);
    EXPECT_EQ(domains.run.owner.said("Wrapping domain 1"), wraps);
    EXPECT_EQ(domains.run.owner.said(" Performed 1 wraps"), wraps);
    EXPECT_EQ(domains.volumes().contains(1), !vanishes);
  }
}

}  // namespace
}  // namespace tfe::test

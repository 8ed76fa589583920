// Morphing as a host drives it: a compute of the cracked block with `morph`, then updates with new targets.
#include <gtest/gtest.h>

#include <map>

#include "api/host.h"
#include "kernel/mesh/entity_slots.h"
#include "morphing/cracked_block.h"

namespace tfe::test {
namespace {

constexpr int kAnErrorOccurred = -9'000'001;
constexpr double kAdvance = 0.5 * kCrackSpacing;

// The block as a host would give it: its tetrahedra, boundary triangles and front edges, with their tags.
HostMesh host_mesh_of(const CrackedBlock& block) {
  const tfe_mesh_t& mesh = *block.mesh;
  HostMesh host;
  for (int v = 1; v <= mesh.vertices.count; ++v) host.points.push_back(mesh.point(v));
  for (const int t : LiveIds(mesh.tetras)) host.tetrahedra.push_back({.vertices = mesh.tetras.vertices[t], .tag = 1});
  for (const int f : LiveIds(mesh.triangles))
    host.triangles.push_back({.vertices = mesh.triangles.vertices[f], .tag = mesh.triangles.tag[f]});
  for (const int e : LiveIds(mesh.edges)) {
    if (mesh.edges.tag[e] == kFrontTag) host.edges.push_back({.vertices = mesh.edges.vertices[e], .tag = kFrontTag});
  }
  return host;
}

// Room for the front to grow by five and a half edges.
constexpr int kLongBlockCells = 8;

struct MorphedHost {
  using Spoil = void (*)(CrackedBlock& block);

  CrackedBlock block;
  Host host;
  tessiva_tfe_morphing_specification_t* specification = tessiva_tfe_morphing_specification_new(host.context);

  // `spoil` changes the block before the host takes it.
  explicit MorphedHost(Spoil spoil = nullptr) : block(spoiled(spoil)), host(host_mesh_of(block), {{"verbose", "3"}}) {
    tessiva_tfe_morphing_specification_add_crack_front_edges_tag(specification, kFrontTag);
    tessiva_tfe_morphing_specification_add_seam_surf1_tag(specification, kLowerLipTag);
    tessiva_tfe_morphing_specification_add_seam_surf2_tag(specification, kUpperLipTag);
  }

  static CrackedBlock spoiled(Spoil spoil) {
    CrackedBlock made = make_cracked_block(CrackShape::Straight, kLongBlockCells);
    if (spoil != nullptr) spoil(made);
    return made;
  }

  void set_target(int vertex, const Vec3& point) const {
    const std::array<double, 3> xyz = to_array(point);
    EXPECT_EQ(tessiva_tfe_morphing_specification_set_target_coordinates_for_vertex(specification, vertex, xyz.data()),
              0);
  }

  // Gives the session the specification, with the front of the block advanced.
  void hand_over() {
    for (const int v : block.front) set_target(v, block.mesh->point(v) + Vec3{kAdvance, 0, 0});
    ASSERT_EQ(tessiva_tfe_session_set_morphing_specification(host.session, specification), 0);
  }

  // Texts of the engine arrive behind the name of their sub-domain.
  int count_said(std::string_view text) const {
    return static_cast<int>(
        std::ranges::count_if(host.inbox.messages, [&](const HostMessage& m) { return m.text.ends_with(text); }));
  }
};

// The output ids of the front, from the result, in the order of the front along y.
std::vector<std::pair<int, Vec3>> output_front(const HostMesh& result) {
  std::map<double, std::pair<int, Vec3>> by_y;
  for (const Element<2>& edge : result.edges) {
    if (edge.tag != kFrontTag) continue;
    for (const int v : edge.vertices) by_y[result.point(v).y] = {v, result.point(v)};
  }
  std::vector<std::pair<int, Vec3>> front;
  for (const auto& [y, vertex] : by_y) front.push_back(vertex);
  return front;
}

TEST(MorphedCompute, MovesTheFrontAndThenFollowsUpdates) {
  MorphedHost morphed;
  morphed.hand_over();
  Host& host = morphed.host;
  ASSERT_GE(host.compute(), 0) << host.errors();
  EXPECT_EQ(host.errors(), "");
  EXPECT_GE(morphed.count_said("          Forcing the number of parallel subdomains to 1.\n"), 1);
  ASSERT_FALSE(host.progress().empty());
  EXPECT_EQ(host.progress().back(), 95);
  EXPECT_EQ(morphed.count_said("Mesh morphing number:  1 \n"), 1);
  EXPECT_EQ(morphed.count_said("Mesh morphing completed...\n"), 1);
  const Figures first = shapes(host.result());
  const double volume = volume_of(host.result());

  // Five more advances of one front edge each, named by output ids.
  for (int pass = 2; pass <= 6; ++pass) {
    SCOPED_TRACE(pass);
    const HostMesh result = host.result();
    tessiva_tfe_morphing_specification_reset(morphed.specification);
    for (const auto& [v, point] : output_front(result)) morphed.set_target(v, point + Vec3{kCrackSpacing, 0, 0});
    ASSERT_GE(tessiva_tfe_session_update_mesh(host.session), 0) << host.errors();
    EXPECT_EQ(morphed.count_said("Mesh morphing number:  " + std::to_string(pass) + " \n"), 1);
    EXPECT_EQ(host.progress().back(), 100);
    // One front edge in floor(1) + 1 increments.
    EXPECT_EQ(morphed.count_said("Applying incremental morphing, increment number = 2 \n"), pass - 1);
  }
  // Valid, filling the block still, and about as well shaped. The lips may touch where a refused move left them
  // closed, so coincident vertices are allowed.
  const HostMesh last = host.result();
  for (const Element<4>& tetra : last.tetrahedra) EXPECT_GT(volume_of(last, tetra.vertices), 0);
  EXPECT_NEAR(volume_of(last), volume, 0.01 * volume);
  const Figures now = shapes(last);
  EXPECT_GT(now.least, 0.5 * first.least) << first.least;
  EXPECT_GT(now.mean, 0.9 * first.mean) << first.mean;
}

// The density stage of the optimisation after morphing is the host's to turn off: the surface round the moved front
// is then left at the density that the morph gave it, and the mesh is as sound and fills the block as well.
TEST(MorphedCompute, TheDensityStageAfterMorphingCanBeTurnedOff) {
  const auto morphed_with = [](const char* density) {
    MorphedHost morphed;
    morphed.host.set({{"morphing_density_optimisation", density}});
    morphed.hand_over();
    EXPECT_GE(morphed.host.compute(), 0) << morphed.host.errors();
    EXPECT_EQ(morphed.host.errors(), "");
    return morphed.host.result();
  };
  const HostMesh adjusted = morphed_with("yes");
  const HostMesh left = morphed_with("no");
  for (const HostMesh* result : {&adjusted, &left}) {
    for (const Element<4>& tetra : result->tetrahedra) EXPECT_GT(volume_of(*result, tetra.vertices), 0);
  }
  EXPECT_NEAR(volume_of(left), volume_of(adjusted), 1e-9 * volume_of(adjusted));
  EXPECT_NE(left.triangles, adjusted.triangles);
}

// A compute starts from the input's ids again, whatever the last output numbered.
TEST(MorphedCompute, ASecondComputeNamesTheFrontByInputIds) {
  MorphedHost morphed;
  morphed.hand_over();
  ASSERT_GE(morphed.host.compute(), 0) << morphed.host.errors();
  tessiva_tfe_morphing_specification_reset(morphed.specification);
  for (const int v : morphed.block.front) morphed.set_target(v, morphed.block.mesh->point(v) + Vec3{kAdvance, 0, 0});
  ASSERT_GE(morphed.host.compute(), 0) << morphed.host.errors();
  EXPECT_EQ(morphed.host.errors(), "");
  EXPECT_EQ(morphed.count_said("Mesh morphing number:  2 \n"), 1);
}

TEST(MorphedCompute, RefusesAMorphWithoutASpecification) {
  const CrackedBlock block = make_cracked_block(CrackShape::Straight);
  Host host(host_mesh_of(block), {{"morph", "yes"}});
  EXPECT_EQ(host.compute(), -1);
  EXPECT_EQ(host.inbox.messages.back().number, kAnErrorOccurred);
}

TEST(MorphedCompute, RefusesFrontsItCannotMove) {
  struct Case {
    const char* name;
    MorphedHost::Spoil spoil;
    void (*aim)(MorphedHost& morphed);  // sets the targets
  };
  const auto advance_all = [](MorphedHost& morphed) {
    for (const int v : morphed.block.front) morphed.set_target(v, morphed.block.mesh->point(v) + Vec3{kAdvance, 0, 0});
  };
  const Case cases[] = {
      {"one target", nullptr,
       [](MorphedHost& morphed) {
         const int v = morphed.block.front.front();
         morphed.set_target(v, morphed.block.mesh->point(v));
       }},
      {"targets not joined by an edge", nullptr,
       [](MorphedHost& morphed) {
         const std::vector<int>& front = morphed.block.front;
         for (std::size_t i = 0; i < front.size(); i += 2)
           morphed.set_target(front[i], morphed.block.mesh->point(front[i]));
       }},
      {"lips apart",
       [](CrackedBlock& block) {
         for (const int twin : block.twins) block.mesh->vertices.point[twin].z += 0.05 * kCrackSpacing;
       },
       advance_all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MorphedHost morphed(c.spoil);
    c.aim(morphed);
    ASSERT_EQ(tessiva_tfe_session_set_morphing_specification(morphed.host.session, morphed.specification), 0);
    EXPECT_EQ(morphed.host.compute(), -1);
    EXPECT_EQ(morphed.host.inbox.messages.back().number, kAnErrorOccurred);
  }
}

TEST(MorphedCompute, RefusesALaterTargetOffTheFront) {
  MorphedHost morphed;
  morphed.hand_over();
  ASSERT_GE(morphed.host.compute(), 0) << morphed.host.errors();
  const HostMesh result = morphed.host.result();
  tessiva_tfe_morphing_specification_reset(morphed.specification);
  const std::vector<std::pair<int, Vec3>> front = output_front(result);
  // The block's first corner is no crack vertex.
  int corner = 1;
  while (result.point(corner) != Vec3{}) ++corner;
  morphed.set_target(front[0].first, front[0].second);
  morphed.set_target(corner, result.point(corner));
  EXPECT_EQ(tessiva_tfe_session_update_mesh(morphed.host.session), -1);
  EXPECT_EQ(morphed.host.inbox.messages.back().number, kAnErrorOccurred);
}

}  // namespace
}  // namespace tfe::test

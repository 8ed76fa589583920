// A compute from end to end: what the host gives, and what it reads back.
#include <gmock/gmock.h>

#include "api/host.h"

namespace tfe::test {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::Pair;

// The tolerance is absolute. It suits volumes and distances of the order of 1, and a check on a
// very small or very large model must divide by the expected value first.
constexpr double kRounding = 1e-9;

// The tag of the tetrahedron that a description points at, 0 when there is none.
int described_tag(const HostMesh& mesh, const Seed& seed) {
  // Faces are numbered from 1 in a seed but from 0 in the vector, and at() throws when a seed
  // names a face that does not exist.
  const Triangle face = mesh.triangles.at(seed.face - 1).vertices;
  // A positive orientation looks up the face with its vertices as they run, any other the reversed
  // face, so the two sides of one triangle are two different keys. The lookup by operator[] yields
  // 0 when no tetrahedron lies on that side.
  return tags_behind_faces(mesh)[lowest_first(seed.orientation > 0 ? face : reversed(face))];
}

// Evaluates the law at each vertex of the input, numbered from 1, and gives the session the sizes.
// Call it before the compute that should follow them. The law is a plain function pointer, so a
// lambda passed here cannot capture anything.
void set_vertex_sizes(const Host& host, const HostMesh& input, double (*law)(const Vec3&)) {
  tessiva_sizemap_t* sizemap = tessiva_sizemap_new_in_memory(host.input, TESSIVA_SIZEMAP_ISO_MESH_VERTEX);
  for (int v = 1; v <= input.vertex_count(); ++v) {
    const double size = law(input.point(v));
    tessiva_sizemap_iso_mesh_vertex_set_size(sizemap, v, &size);
  }
  EXPECT_EQ(tessiva_tfe_session_set_sizemap(host.session, sizemap), 0);
}

// Each case must come back with its surface intact and its whole volume filled. A least mean shape
// of 0 only asks that the mean be positive, for the cases that are held to no quality.
TEST(Compute, FillsClosedSurfacesAndKeepsThemExactly) {
  const struct {
    const char* name;
    HostMesh surface;
    double least_mean_shape;
  } cases[] = {
      {"sphere", sphere(4), 0.7},
      {"inside out", inside_out(sphere(3)), 0.7},
      {"cube of twelve triangles", box(1), 0.4},
      {"box", box(5), 0.7},
      {"twisted", twisted(3), 0},
      {"rod", rod(12), 0},
      {"plate", plate(3), 0},
      {"far", scaled(sphere(3), 1, {1e6, -1e6, 1e6}), 0.7},
      {"tiny", scaled(sphere(3), 1e-6), 0.7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(fills(result, c.surface));
    // The ratio makes the tolerance relative. The tiny sphere encloses about 4e-18, so a plain
    // difference would stay under 1e-9 whatever the mesh. The absolute value is for the inside-out
    // surface, whose enclosed volume is signed.
    EXPECT_NEAR(volume_of(result) / std::abs(enclosed_volume(c.surface)), 1, kRounding);
    EXPECT_GT(shapes(result).mean, c.least_mean_shape);
  }
}

TEST(Compute, GivesBackTagsEdgesSizesAndADescription) {
  // A unit cube with four divisions along each side, scaled by 8: the volume is 8^3 = 512 and the
  // shortest edges are 8 / 4 = 2 long.
  HostMesh surface = scaled(box(4), 8);
  surface.triangles[5].required = true;
  // The edge runs against the order of the vertices in its triangle.
  surface.edges = {{{surface.triangles[9].vertices[1], surface.triangles[9].vertices[0]}, 21, true}};
  surface.points.push_back({20, 20, 20});  // no face uses it
  // Comes after the extra point is added, so that it has a tag too. The tags cycle through 1, 2
  // and 0.
  for (int v = 1; v <= surface.vertex_count(); ++v) surface.point_tags.push_back(v % 3);

  Host host(surface, {{"gradation", "1"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();
  EXPECT_TRUE(fills(result, surface));
  EXPECT_THAT(volume_by_tag(result), ElementsAre(Pair(1, DoubleNear(512, kRounding))));
  ASSERT_EQ(result.seeds.size(), 1U);
  EXPECT_EQ(result.seeds[0].tag, 1);
  EXPECT_EQ(described_tag(result, result.seeds[0]), 1);

  // The edges of the surface are between 2 and 2 sqrt(2) long.
  std::vector<double> sizes = host.sizes();
  ASSERT_EQ(sizes.size(), result.points.size());
  // The point that no face uses is the last one of the input, at index vertex_count() - 1. No edge
  // ends there, so its size is not held to the range of edge lengths checked next.
  sizes.erase(sizes.begin() + surface.vertex_count() - 1);
  // The range 1.9 to 2.9 takes in both edge lengths, 2 and about 2.83.
  EXPECT_THAT(sizes, testing::Each(DoubleNear(2.4, 0.5)));

  // Starts at a value that no count can have, so a getter that returns 0 without writing is
  // noticed.
  int count = -1;
  EXPECT_EQ(tessiva_tfe_session_get_tetrahedron_global_count(host.session, &count), 0);
  EXPECT_EQ(count, std::ssize(result.tetrahedra));
  EXPECT_EQ(tessiva_tfe_session_get_subdomain_count(host.session, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST(Compute, SeedsAndTheComponentsParameterChooseTheRegionsInThreadedRunsToo) {
  const HostMesh surface = nested(4);
  // The last triangle, as faces count from 1. It lies on the cavity, while triangles 1 and 2 lie
  // on the outer sphere.
  const int on_cavity = static_cast<int>(surface.triangles.size());
  const double shell = enclosed_volume(surface);
  // The enclosed volume of the nested surface is that of the outer sphere less the cavity, so
  // taking it from the full sphere leaves the cavity alone.
  const double core = enclosed_volume(sphere(4)) - shell;
  // A seed reads as tag, face, orientation. On the outer sphere, orientation 1 points into the
  // shell and -1 out of the model; on the cavity, 1 points into the shell and -1 into the core.
  const struct {
    const char* name;
    std::vector<Seed> seeds;
    const char* components;
    std::vector<std::pair<int, double>> regions;  // the tag of the description, or 0 for the component's; the volume
  } cases[] = {
      {"all", {}, "all", {{0, shell}, {0, core}}},
      {"not enclosed", {}, "outside_components", {{0, shell}}},
      {"seed in the shell", {{40, 1, 1}}, "all", {{40, shell}}},
      {"seed in the core", {{50, on_cavity, -1}}, "all", {{50, core}}},
      {"seeds on both sides", {{40, on_cavity, 1}, {50, on_cavity, -1}}, "all", {{40, shell}, {50, core}}},
      {"an enclosed seed", {{40, 1, 1}, {50, on_cavity, -1}}, "outside_components", {{40, shell}}},
      {"a seed outside", {{30, 1, -1}, {40, 2, 1}}, "all", {{40, shell}}},
  };
  for (const char* parts : {"1", "4"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + parts);
      HostMesh input = surface;
      input.seeds = c.seeds;
      Host host(input, {{"components", c.components}, {"number_of_subdomains", parts}});
      ASSERT_EQ(host.compute(), 0) << host.errors();
      const HostMesh result = host.result();
      EXPECT_TRUE(is_sound(result));
      // The message is expected only where the first seed has tag 30, so a case with a seed
      // outside must list that seed first. The enclosed seed that outside_components drops gives
      // no such message.
      EXPECT_EQ(host.inbox.said("Seeds left unaccounted for"), !c.seeds.empty() && c.seeds[0].tag == 30);

      std::map<int, double> volumes = volume_by_tag(result);
      // The counts are compared before the lookups below, because volumes[component] adds an entry
      // for a tag that it lacks. They also rule out a surplus region, which the search for each
      // expected one would miss.
      ASSERT_EQ(volumes.size(), c.regions.size());
      ASSERT_EQ(result.seeds.size(), c.regions.size());
      for (const auto& region : c.regions) {
        EXPECT_TRUE(std::ranges::any_of(result.seeds,
                                        [&](const Seed& seed) {
                                          // The tetrahedra carry the tag of their component, which
                                          // need not be that of the seed. For the region {40,
                                          // shell}, the description must have tag 40, and the
                                          // tetrahedra it points at, under their own tag, must add
                                          // up to the volume of the shell.
                                          const int component = described_tag(result, seed);
                                          return seed.tag == (region.first == 0 ? component : region.first) &&
                                                 std::abs(volumes[component] - region.second) < kRounding;
                                        }))
            << "region of volume " << region.second;
      }
    }
  }
}

TEST(Compute, ADiscardedDomainStaysOut) {
  const HostMesh surface = nested(3);
  Host host(surface, {{"discard_unrelevant_domains", "yes"}});
  tessiva_tfe_domain_specification_t* domains = tessiva_tfe_domain_specification_new(host.context);
  const int outer_tag = 1;
  const int behind = -1;
  ASSERT_EQ(tessiva_tfe_domain_specification_add_explicit_constraint(domains, &outer_tag, &behind, 1, 1, 0), 0);
  tessiva_tfe_session_set_domain_specification(host.session, domains);

  EXPECT_EQ(host.compute(), 0) << host.errors();
  EXPECT_TRUE(fills(host.result(), surface));
  // This volume leaves out the cavity, so a mesh that still filled the core would be too large.
  EXPECT_NEAR(volume_of(host.result()), enclosed_volume(surface), kRounding);
  EXPECT_EQ(host.result().seeds.size(), 1U);
  tessiva_tfe_domain_specification_delete(domains);
}

TEST(Compute, ItsOwnResultWithNewTagsAndSmallerSizesIsRefinedAndKeepsThoseTags) {
  const HostMesh surface = nested(3);
  Host first(surface);
  ASSERT_EQ(first.compute(), 0) << first.errors();
  HostMesh volume = first.result();
  // Turns the tags 1 and 2 into 10 and 20, which a run that numbered its regions afresh would not
  // give.
  for (Element<4>& tetra : volume.tetrahedra) tetra.tag *= 10;

  Host second(volume, {{"number_of_subdomains", "4"}});
  set_vertex_sizes(second, volume, [](const Vec3&) { return 0.15; });
  ASSERT_EQ(second.compute(), 0) << second.errors();
  const HostMesh result = second.result();
  EXPECT_TRUE(fills(result, surface));
  EXPECT_GT(result.tetrahedra.size(), volume.tetrahedra.size());
  std::map<int, double> before = volume_by_tag(volume);
  // The volume of each region must hold, not just the sum, so the refinement may not move the
  // interface between the two.
  EXPECT_THAT(volume_by_tag(result),
              ElementsAre(Pair(10, DoubleNear(before[10], kRounding)), Pair(20, DoubleNear(before[20], kRounding))));
}

TEST(Compute, SizesAtTheInputVerticesSetTheLengthsNearThem) {
  const HostMesh surface = box(6);
  Host host(surface, {{"gradation", "1"}});
  // Asks for fine sizes on one half of the unit cube and coarse ones on the other.
  set_vertex_sizes(host, surface, [](const Vec3& p) { return p.x < 0.5 ? 0.08 : 0.25; });
  ASSERT_EQ(host.compute(), 0) << host.errors();

  const HostMesh result = host.result();
  EXPECT_TRUE(fills(result, surface));
  // The sum of the two x is twice that of the midpoint: these edges have their midpoint below 0.3,
  // the coarse ones above 0.7. The band between, where the sizes pass from one to the other, is
  // not measured.
  const double fine = edge_lengths(result, [](const Vec3& p, const Vec3& q) { return p.x + q.x < 0.6; }).mean;
  const double coarse = edge_lengths(result, [](const Vec3& p, const Vec3& q) { return p.x + q.x > 1.4; }).mean;
  // The bound is much looser than the ratio of the sizes, 0.08 / 0.25 = 0.32, because the surface
  // edges count too and keep their given lengths, at least 1/6.
  EXPECT_LT(fine, 0.7 * coarse);
}

// The gradation lowers the coarse sizes given on the surface next to the fine ones; that moves no vertex, so the
// surface comes back bit for bit, also where the frame of the run rounds its points.
TEST(Compute, SizesThatTheGradationLowersKeepTheSurfaceExactly) {
  // The cube spans x from 1000 to 1003, so the sizes below change at its middle, 1001.5. The
  // offsets -0.7 and 0.1 have no exact binary form.
  const HostMesh surface = scaled(box(6), 3, {1e3, -0.7, 0.1});
  Host host(surface, {{"gradation_mode", "always"}, {"surface_optimisation_density", "yes"}, {"verbose", "5"}});
  set_vertex_sizes(host, surface, [](const Vec3& p) { return p.x < 1e3 + 1.5 ? 0.1 : 2.0; });
  ASSERT_EQ(host.compute(), 0) << host.errors();
  // Finds a report of sizes in which the number modified is not 0.
  const auto smoothed = [](const HostMessage& m) {
    return m.text.find(" sizes in ") != std::string::npos && m.text.find("Modified 0 ") == std::string::npos;
  };
  // Without a size that was really lowered, the check of the surface would pass and prove nothing
  // about the gradation.
  ASSERT_TRUE(std::ranges::any_of(host.inbox.messages, smoothed));
  EXPECT_TRUE(fills(host.result(), surface));
}

TEST(Compute, ProximitySizingPutsLayersIntoAThinWall) {
  // Flattens the unit cube to a wall 0.15 thick.
  const HostMesh surface = moved(box(6), [](const Vec3& p) { return Vec3{p.x, p.y, 0.15 * p.z}; });
  const auto inner_vertices = [&](const char* layers) {
    Host host(surface, {{"min_number_of_layers", layers}});
    EXPECT_EQ(host.compute(), 0) << host.errors();
    EXPECT_TRUE(fills(host.result(), surface));
    // The surface vertices all come back, so the difference is the number of vertices added
    // inside.
    return host.result().vertex_count() - surface.vertex_count();
  };
  // The added 20 keeps the check meaningful when the run with 0 layers puts no vertex inside.
  EXPECT_GT(inner_vertices("4"), 2 * inner_vertices("0") + 20);
}

// Makes the triangles of a sphere quadratic, with a node on the sphere for each edge. The nodes come before the
// corners, so that every corner changes its number.
void set_curved_sphere(Host& host, const HostMesh& linear) {
  HostMesh curved;
  std::map<Edge, int> node_of;
  std::vector<Triangle> nodes;
  for (const Element<3>& triangle : linear.triangles) {
    Triangle& own = nodes.emplace_back();
    int k = 0;
    for (Edge side : sides_of(triangle.vertices)) {
      // Two triangles that share an edge run along it in opposite directions. Sorting its ends
      // gives both the same key, hence the same node.
      std::ranges::sort(side);
      const Vec3 sum = linear.point(side[0]) + linear.point(side[1]);
      // The number given to a new edge is the one that its node takes when it is appended just
      // after, counted from 1. An edge met before keeps its node and adds no point. Dividing by
      // the norm moves the midpoint out to the unit sphere.
      if (node_of.try_emplace(side, curved.vertex_count() + 1).second) curved.points.push_back(sum / norm(sum));
      own[k++] = node_of[side];
    }
  }
  // With the nodes joined first, the numbers in node_of stay valid and only the corners shift. The
  // input must be set before the loop below, which attaches the nodes to the triangles of
  // host.input.
  host.set_input(joined(curved, linear));
  int f = 0;
  for (const Triangle& own : nodes) {
    tessiva_mesh_set_triangle_extra_vertices(host.input, ++f, TESSIVA_EXTRA_TRIANGLE, own.data());
  }
}

TEST(Compute, AQuadraticSurfaceGivesAQuadraticMeshThatFollowsItInThreadedRunsToo) {
  const HostMesh linear = sphere(4);
  for (const char* parts : {"1", "2"}) {
    SCOPED_TRACE(parts);
    Host host({}, {{"number_of_subdomains", parts}});
    set_curved_sphere(host, linear);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    const std::vector<double> sizes = host.sizes();
    EXPECT_TRUE(is_sound(result));
    ASSERT_EQ(sizes.size(), result.points.size());
    // The nodes are the vertices with size 0, so there must be exactly one for each edge of the
    // mesh.
    EXPECT_EQ(static_cast<std::size_t>(std::ranges::count(sizes, 0.0)), edges_of(result).size());

    ASSERT_EQ(result.triangles.size(), linear.triangles.size());
    for (int f = 1; f <= std::ssize(linear.triangles); ++f) {
      int type = 0;
      std::array<int, TESSIVA_MAX_EXTRA_VERTICES> nodes{};
      tessiva_mesh_get_triangle_extra_vertices(host.mesh(), f, &type, nodes.data());
      ASSERT_EQ(type, TESSIVA_EXTRA_TRIANGLE);
      for (int k = 0; k < 3; ++k) {
        // The corners are compared by position, bit for bit, and not by number, since the input
        // placed the nodes before them.
        ASSERT_EQ(result.point(result.triangles[f - 1].vertices[k]), linear.point(linear.triangles[f - 1].vertices[k]));
        ASSERT_NEAR(norm(result.point(nodes[k])), 1, kRounding);
      }
    }

    // A second compute on the same host, with the parts left unmerged, only has to succeed.
    host.set({{"merge_subdomains", "no"}});
    EXPECT_EQ(host.compute(), 0) << host.errors();
  }
}

// The high-order conversion has one measure of the Jacobian, whichever the host names: both give one quadratic mesh.
TEST(Compute, EitherJacobianOfTheHighOrderConversionGivesTheSameQuadraticMesh) {
  const HostMesh linear = sphere(3);
  const auto quadratic = [&](const char* modquad) {
    Host host({}, {{"use_modquad_jacobian", modquad}});
    set_curved_sphere(host, linear);
    EXPECT_EQ(host.compute(), 0) << host.errors();
    int type = 0;
    std::array<int, TESSIVA_MAX_EXTRA_VERTICES> nodes{};
    // Makes sure that the conversion took place: two linear meshes would also compare equal.
    tessiva_mesh_get_triangle_extra_vertices(host.mesh(), 1, &type, nodes.data());
    EXPECT_EQ(type, TESSIVA_EXTRA_TRIANGLE);
    return host.result();
  };
  const HostMesh with = quadratic("yes");
  EXPECT_TRUE(is_sound(with));
  EXPECT_TRUE(quadratic("no") == with);
}

TEST(Compute, ParametersThatAreOnlyAcceptedChangeNoMesh) {
  const HostMesh surface = box(3);
  // Both features are on in the reference run and in each run below, so that the settings named
  // after them are tried while the feature itself is active.
  Host plain(surface, {{"surface_optimisation", "yes"}, {"resilient_insertion", "yes"}});
  ASSERT_EQ(plain.compute(), 0) << plain.errors();
  const HostMesh expected = plain.result();

  const Settings accepted{{"valid", "yes"},
                          {"output_interfaces", "yes"},
                          {"max_surface_edge_length", "0.01"},
                          {"resilient_insertion_allow_cracks", "yes"},
                          {"resilient_insertion_refine_surface_entities", "yes"},
                          {"resilient_insertion_replace_surface_entities", "no"},
                          {"element_target", "tetra"},
                          {"boundary_layer_auto_adaptation", "yes"},
                          {"surface_optimisation_flat_angle", "20"},
                          {"surface_optimisation_stl", "yes"},
                          {"surface_optimisation_discard_metric", "yes"},
                          {"surface_optimisation_ignore_sharp_angles", "yes"},
                          {"wrap_internal_components", "yes"}};
  // One setting at a time, so that a change is traced to its parameter and two changes cannot
  // cancel out.
  for (const auto& setting : accepted) {
    SCOPED_TRACE(setting.first);
    Host host(surface, {{"surface_optimisation", "yes"}, {"resilient_insertion", "yes"}, setting});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_TRUE(host.result() == expected);
  }
}

TEST(Compute, ResultsCanBeHandedBackAndNoRunMeasuresDistancesToTheSurface) {
  Host host(sphere(2));
  ASSERT_EQ(host.compute(), 0) << host.errors();
  tessiva_mesh_t* surface = nullptr;
  ASSERT_EQ(tessiva_tfe_session_get_surface_mesh(host.session, &surface), 0);
  EXPECT_EQ(tessiva_tfe_session_regain_mesh(host.session, host.mesh()), 0);
  EXPECT_EQ(tessiva_tfe_session_regain_sizemap(host.session, host.sizemap()), 0);
  EXPECT_EQ(tessiva_tfe_session_regain_surface_mesh(host.session, surface), 0);
  EXPECT_EQ(tessiva_tfe_session_regain_mesh(host.session, nullptr), -1);
  EXPECT_EQ(tessiva_tfe_session_regain_surface_mesh(nullptr, surface), -1);
  EXPECT_NE(host.mesh(), nullptr) << "handing a result back only checks the arguments";

  for (auto get : {tessiva_tfe_session_get_distance_to_original_surface_sizemap,
                   tessiva_tfe_session_get_distance_to_original_surface_sizemap_abs}) {
    // Starts from a map that is not null, so that the null found afterwards must have been written
    // by the getter.
    tessiva_sizemap_t* map = host.sizemap();
    EXPECT_EQ(get(host.session, &map), 0);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(get(host.session, nullptr), -1);
    EXPECT_EQ(get(nullptr, &map), -1);
  }
}

TEST(Compute, AKeptRunLeavesItsExteriorOutAndLastsUntilTheNextCompute) {
  const HostMesh surface = sphere(3);
  Host host(surface, {{"extract_polybody", "yes"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_THAT(host.progress(), ElementsAre(35, 95));
  EXPECT_NEAR(volume_of(host.result()), enclosed_volume(surface), kRounding);

  // An update polls the host anew, and one that the host stops leaves the results.
  int polls = 0;
  // Captures nothing, so that it converts to the C callback; the counter comes in through the data
  // pointer. The callback stays set until the end of the test, so polls must live as long.
  const auto stop_at_first_poll = [](int* stop, void* count) {
    *stop = 1;
    ++*static_cast<int*>(count);
    return 0;
  };
  tessiva_tfe_session_set_interrupt_callback(host.session, stop_at_first_poll, &polls);
  EXPECT_EQ(tessiva_tfe_session_update_mesh(host.session), TESSIVA_STATUS_INTERRUPTED);
  EXPECT_GE(polls, 1);
  EXPECT_NE(host.mesh(), nullptr);
  EXPECT_EQ(host.errors(), "");

  VyrPolyBody* body = nullptr;
  // The body is still there after the interrupted update. The compute on an empty input then
  // fails, and even so the body of the earlier run is gone.
  EXPECT_EQ(tessiva_tfe_session_get_polybody(host.session, &body, nullptr), 0);
  host.set_input({});
  EXPECT_EQ(host.compute(), -1);
  EXPECT_EQ(tessiva_tfe_session_get_polybody(host.session, &body, nullptr), -1);
}

// An update ends as a compute does: the surface kept exactly, and every vertex in a tetrahedron.
TEST(Compute, AnUpdateGivesAMeshAsSoundAsTheCompute) {
  const HostMesh surface = sphere(4);
  Host host(surface, {{"extract_vyrimshmesh", "yes"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  // Checked before the update too, so that a failure after it can only come from the update.
  ASSERT_TRUE(fills(host.result(), surface));
  ASSERT_EQ(tessiva_tfe_session_update_mesh(host.session), 0) << host.errors();
  EXPECT_TRUE(fills(host.result(), surface));
  EXPECT_NEAR(volume_of(host.result()), enclosed_volume(surface), kRounding);
}

// New sizes at the vertices remesh the volume, but the host's surface comes back bit for bit, as after a compute.
TEST(Compute, AnUpdateWithNewSizesKeepsTheSurfaceExactly) {
  const struct {
    const char* name;
    Settings settings;
  } runs[] = {
      {"kept for its views", {{"extract_vyrimshmesh", "yes"}}},
      {"adapted in the volume", {{"adaptation", "yes"}, {"adaptation_volume_only", "yes"}}},
  };
  const tessiva_size_at_vertex_cb_t fine = [](int, double* size, void*) {
    *size = 0.12;
    return 0;
  };
  for (const auto& run : runs) {
    // The second sphere is scaled and moved to coordinates that round, where an exact surface is
    // harder to keep.
    for (const HostMesh& surface : {sphere(4), scaled(sphere(4), 3, {1e3, -0.7, 0.1})}) {
      SCOPED_TRACE(run.name);
      Host host(surface, run.settings);
      host.set({{"number_of_subdomains", "1"}});
      ASSERT_EQ(host.compute(), 0) << host.errors();
      const double before = edge_lengths(host.result()).mean;

      // The map is built on the mesh of the result, not on the input, so the callback gives a size
      // for each vertex that the compute produced. The cast hides the callback's signature, which
      // must be the one that the kind of size map calls for.
      tessiva_sizemap_t* sizemap = tessiva_sizemap_new(host.mesh(), TESSIVA_SIZEMAP_ISO_MESH_VERTEX,
                                                       reinterpret_cast<tessiva_size_function_t>(fine), nullptr);
      ASSERT_NE(sizemap, nullptr);
      ASSERT_EQ(tessiva_tfe_session_set_sizemap(host.session, sizemap), 0);
      // The map is deleted before the update runs, so the session may not depend on the host's
      // handle.
      tessiva_sizemap_delete(sizemap);
      ASSERT_EQ(tessiva_tfe_session_update_mesh(host.session), 0) << host.errors();

      const HostMesh after = host.result();
      EXPECT_TRUE(fills(after, surface));
      EXPECT_LT(edge_lengths(after).mean, before);
    }
  }
}

// A size at a point that the host replaces after the compute is the one that the update follows; the replaced one,
// whose data the host may have freed, is never called again.
TEST(Compute, AnUpdateFollowsTheSizeAtAPointThatReplacedTheOld) {
  struct Law {
    double size = 0;
    int calls = 0;
  };
  const tessiva_size_at_point_cb_t uniform = [](const double*, double* size, void* data) {
    Law& law = *static_cast<Law*>(data);
    // Counting the calls shows which of the two laws a run consulted.
    ++law.calls;
    *size = law.size;
    return 0;
  };
  const auto set_law = [&](const Host& host, Law& law) {
    tessiva_sizemap_t* sizemap = tessiva_sizemap_new(host.input, TESSIVA_SIZEMAP_ISO_POINT,
                                                     reinterpret_cast<tessiva_size_function_t>(uniform), &law);
    // A failed assertion leaves only this lambda; the test itself goes on.
    ASSERT_NE(sizemap, nullptr);
    ASSERT_EQ(tessiva_tfe_session_set_sizemap(host.session, sizemap), 0);
    tessiva_sizemap_delete(sizemap);
  };

  const HostMesh surface = sphere(4);
  Host host(surface, {{"adaptation", "yes"}, {"adaptation_volume_only", "yes"}, {"number_of_subdomains", "1"}});
  // The session is given the addresses of both laws, so they must outlive its runs.
  Law coarse{.size = 0.5};
  Law fine{.size = 0.12};
  set_law(host, coarse);
  ASSERT_EQ(host.compute(), 0) << host.errors();
  // Had the first law never been called, finding its count unchanged after the update would show
  // nothing.
  ASSERT_GT(coarse.calls, 0);
  const std::size_t before = host.result().tetrahedra.size();

  set_law(host, fine);
  // Read after the replacement and just before the update, so that the comparison covers the
  // update alone.
  const int calls_at_compute = coarse.calls;
  ASSERT_EQ(tessiva_tfe_session_update_mesh(host.session), 0) << host.errors();
  EXPECT_EQ(coarse.calls, calls_at_compute);
  EXPECT_GT(fine.calls, 0);
  const HostMesh after = host.result();
  EXPECT_TRUE(fills(after, surface));
  // Sizes about four times smaller would give some seventy times the tetrahedra in open space.
  // Doubling is a modest bound, as the surface keeps its own coarser edges.
  EXPECT_GT(after.tetrahedra.size(), 2 * before);
}

}  // namespace
}  // namespace tfe::test

// A run of several sub-domains as its host sees it.
#include <gmock/gmock.h>

#include "api/host.h"
#include "support/failing_allocator.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;

TEST(ThreadedRun, GivesTheSameMeshAndProgressOnAnyNumberOfThreads) {
  const HostMesh surface = joined(nested(4), scaled(box(3), 1, {1.5, 0, 0}));
  std::optional<HostMesh> first;
  // Only the number of threads varies. The number of sub-domains stays at 4, as the mesh is
  // compared for a fixed division.
  for (const char* threads : {"1", "3", "8"}) {
    Host host(surface, {{"number_of_subdomains", "4"}, {"max_number_of_threads", threads}});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    // The run on one thread provides the reference, and the later ones must equal it exactly, not
    // just within a tolerance.
    if (!first) first = host.result();
    EXPECT_TRUE(host.result() == *first) << threads;

    // A leaf may be meshed before the last split ends, whose 10 is then no news.
    std::vector<double> progress = host.progress();
    std::erase(progress, 10);
    // From 35 to 95 the progress rises in four steps of 15, as many as there are sub-domains. The
    // order is the same on eight threads as on one.
    EXPECT_THAT(progress, ElementsAre(5, 7, 16, 22, 28, 35, 50, 65, 80, 95, 100));
  }
  EXPECT_TRUE(fills(*first, surface));
  EXPECT_THAT(volume_by_tag(*first), ElementsAre(testing::Key(1), testing::Key(2), testing::Key(3)));
}

TEST(ThreadedRun, JoinsThePartsOfAnyBodyIntoOneMeshWithATagForEachRegion) {
  // Far from a cut the surface reaches the children as pending records, near it as part of the mesh.
  HostMesh marked = sphere(9);
  for (std::size_t f = 0; f < marked.triangles.size(); f += 40) {
    const Triangle& corners = marked.triangles[f].vertices;
    // Every second marked edge has its flag set: those from the triangles 0, 80, 160 and so on.
    marked.edges.push_back({{corners[0], corners[1]}, 7, f % 80 == 0});
    marked.triangles[f + 20].required = true;
  }
  // A second copy of a triangle that is already there; the result still has to fill the surface.
  marked.triangles.push_back(marked.triangles[1]);

  // Two equal bodies 30 apart along x. A division in two can pass through the space between them,
  // while seven parts have to cut the bodies themselves.
  const HostMesh twins = joined(sphere(4), scaled(sphere(4), 1, {30, 1, 2}));
  const struct {
    const char* name;
    HostMesh surface;
    Settings settings;
    std::size_t regions;
  } cases[] = {
      {"marked entities", marked, {{"number_of_subdomains", "3"}}, 1},
      {"a cut between two bodies", twins, {{"number_of_subdomains", "2"}}, 2},
      {"cuts through two bodies", twins, {{"number_of_subdomains", "7"}}, 2},
      {"a cavity", nested(3), {{"number_of_subdomains", "8"}, {"components", "outside_components"}}, 1},
      {"a metric", sphere(7), {{"number_of_subdomains", "2"}, {"metric", "anisotropic"}}, 1},
      {"a hard recovery", twisted(8), {{"number_of_subdomains", "4"}}, 1},
      {"more parts than tetrahedra", box(1), {{"number_of_subdomains", "300"}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host(c.surface, c.settings);
    ASSERT_EQ(host.compute(), 0) << host.errors();
    const HostMesh result = host.result();
    EXPECT_TRUE(fills(result, c.surface));
    // The tags follow the regions and not the sub-domains: the twins divided into seven parts must
    // still give two tags.
    EXPECT_EQ(volume_by_tag(result).size(), c.regions);
  }
}

TEST(ThreadedRun, ShapesTheElementsAsWellAsAPlainRun) {
  const auto shapes_in = [](const char* parts) {
    Host host(sphere(8), {{"number_of_subdomains", parts}});
    // Only EXPECT can be used here, because ASSERT returns without a value and this lambda returns
    // the shapes.
    EXPECT_EQ(host.compute(), 0) << host.errors();
    return shapes(host.result());
  };
  const Figures split = shapes_in("4");
  // A run with one sub-domain is the measure for the mean. The worst element has a fixed bound
  // instead, as a few bad ones at a cut would hardly move the mean.
  EXPECT_NEAR(split.mean, shapes_in("1").mean, 0.02);
  EXPECT_GT(split.least, 0.4);
}

TEST(ThreadedRun, AKeptBoundingBoxHasEachCornerOnce) {
  Host host(sphere(2), {{"number_of_subdomains", "3"}, {"remove_bounding_box", "no"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh result = host.result();

  const std::map<Triangle, int> faces = tags_behind_faces(result);
  // A face inside the mesh appears twice, once for each tetrahedron and with opposite orientation,
  // so a face without its reverse lies on the outside. The reversed triangle has to start at its
  // lowest vertex again, or the lookup would miss the same face written from another corner.
  const auto is_open = [&](const auto& face) { return !faces.contains(lowest_first(reversed(face.first))); };
  // The six sides of the box with two triangles each.
  EXPECT_EQ(std::ranges::count_if(faces, is_open), 12);
  std::set<std::array<double, 3>> positions;
  // The set compares exact coordinates, so a box corner added once for each sub-domain would make
  // it smaller than the list of points.
  for (const Vec3& p : result.points) positions.insert(to_array(p));
  EXPECT_EQ(positions.size(), result.points.size());
}

TEST(ThreadedRun, AFailureInOneSubdomainEndsTheRunAndNamesInputVertices) {
  // A needle through the far end of a long body, which no cut comes near.
  HostMesh surface = joined(sphere(6), scaled(sphere(6), 1, {10, 0, 0}));
  // Vertices count from 1, and the numbers are taken before the two points are added, as the count
  // changes then.
  const Edge needle{surface.vertex_count() + 1, surface.vertex_count() + 2};
  surface.points.insert(surface.points.end(), {{10.93, 0.03, 0.04}, {11.05, 0.04, 0.03}});
  surface.edges.push_back({needle, 1});

  Host host(surface, {{"number_of_subdomains", "2"}});
  const auto live = live_allocations();
  EXPECT_EQ(host.compute(), -1);
  EXPECT_EQ(live_allocations(), live);
  EXPECT_EQ(host.mesh(), nullptr);
  // The 10 is reported at the end of a split, so its presence shows that the failure came later,
  // in one of the sub-domains.
  EXPECT_THAT(host.progress(), testing::Contains(10)) << "the split itself failed";

  // Looks at the last four digits only and ignores the sign, so the message is found whether it is
  // an error or a warning.
  const auto is_crossing = [](const HostMessage& message) { return std::abs(message.number) % 10'000 == 5120; };
  const auto crossing = std::ranges::find_if(host.inbox.messages, is_crossing);
  ASSERT_NE(crossing, host.inbox.messages.end()) << host.errors();
  const std::vector<int>& ids = crossing->integers;
  // Two vertices of the edge followed by three of the triangle that it crosses.
  ASSERT_GE(ids.size(), 5U);
  // The numbers must be those of the input. The sub-domain numbers its vertices on its own, and
  // such local numbers would name other points here. Either direction of the edge will do.
  EXPECT_THAT((Edge{ids[0], ids[1]}), testing::UnorderedElementsAreArray(needle));
  // The needle crosses the surface near (11, 0, 0), so the triangle named must have all its
  // corners close by.
  for (const int v : {ids[2], ids[3], ids[4]}) EXPECT_LT(distance(surface.point(v), {11, 0, 0}), 0.3) << v;
}

// One sub-domain too: the helper edges of volume connectivity stay out of the result.
TEST(ThreadedRun, HidesTheCutsWhenTheOptimiserClosesEachLeaf) {
  const HostMesh surface = sphere(4);
  for (const char* subdomains : {"1", "3"}) {
    // Each of the two settings is tried alone, so a failure can be traced to one of them by the
    // name in the message.
    for (const Settings& settings : {Settings{{"max_edge_length", "0.4"}}, {{"split_overconstrained_edges", "yes"}}}) {
      Host host(surface, settings);
      host.set({{"number_of_subdomains", subdomains}});
      ASSERT_EQ(host.compute(), 0) << host.errors();
      EXPECT_TRUE(fills(host.result(), surface)) << settings[0].first << " in " << subdomains;
    }
  }
}

TEST(ThreadedRun, SubdomainsAndTheirGlobalIndicesRebuildTheMergedMesh) {
  HostMesh surface = scaled(sphere(5), 0.7, {0.1, 0.2, 0.3});
  for (int f = 0; f < 500; f += 50) {
    const Triangle& corners = surface.triangles[f].vertices;
    // The tags 1, 51, 101 and so on are all different, so an edge put in the wrong place would
    // spoil the comparison.
    surface.edges.push_back({{corners[0], corners[1]}, f + 1});
  }
  // The pieces have to be kept after merging, as the rest of the test asks for each of them.
  Host host(surface, {{"number_of_subdomains", "3"}, {"discard_subdomains", "no"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  const HostMesh merged = host.result();
  ASSERT_TRUE(fills(merged, surface));

  int count = 0;
  tessiva_tfe_session_get_subdomain_count(host.session, &count);
  ASSERT_EQ(count, 3);

  HostMesh rebuilt;
  std::vector<double> sizes;
  for (int k = 1; k <= count; ++k) {
    tessiva_mesh_t* mesh = nullptr;
    tessiva_sizemap_t* sizemap = nullptr;
    int part = 0;
    tessiva_tfe_session_get_subdomain_mesh(host.session, k, &mesh);
    tessiva_tfe_session_get_subdomain_sizemap(host.session, k, &sizemap);
    tessiva_tfe_session_get_subdomain_index(host.session, k, &part);
    EXPECT_EQ(part, k);

    // Turns a number within sub-domain k into one of the merged mesh; both count from 1.
    const auto global = [&](auto get_index, int local) {
      int index = 0;
      EXPECT_EQ(get_index(host.session, k, local, &index), 0);
      return index;
    };
    // Puts the items of one piece where the merged mesh has them. The position in the list is the
    // local number: if the second item has the global index 5, the target grows to five entries
    // and the item goes into the last.
    const auto place = [&](const auto& locals, auto get_index, auto& all) {
      int local = 0;
      for (auto item : locals) {
        // Edges, triangles and tetrahedra refer to vertices, which need translation too. Points
        // and sizes have no such member and are copied as they are.
        if constexpr (requires { item.vertices; }) {
          for (int& v : item.vertices) v = global(tessiva_tfe_session_get_subdomain_vertices_global_index, v);
        }
        const int index = global(get_index, ++local);
        // Pieces arrive in any order of global index, so the target grows as needed. An item
        // shared by two pieces is written twice, and an index that no piece covers leaves an empty
        // entry that fails the final comparison.
        if (index > std::ssize(all)) all.resize(index);
        // The checked access turns an index of 0 into an exception instead of a write before the
        // start.
        all.at(index - 1) = item;
      }
    };
    const HostMesh piece = read_mesh(mesh);
    EXPECT_FALSE(piece.tetrahedra.empty());
    const auto count_of = [&](auto get_count) {
      int n = -1;
      EXPECT_EQ(get_count(host.session, k, &n), 0);
      // A count left at -1 becomes a huge number here and cannot match the size of a list.
      return static_cast<std::size_t>(n);
    };
    EXPECT_EQ(count_of(tessiva_tfe_session_get_subdomain_vertices_global_index_count), piece.points.size());
    EXPECT_EQ(count_of(tessiva_tfe_session_get_subdomain_edges_global_index_count), piece.edges.size());
    EXPECT_EQ(count_of(tessiva_tfe_session_get_subdomain_triangles_global_index_count), piece.triangles.size());
    EXPECT_EQ(count_of(tessiva_tfe_session_get_subdomain_tetrahedra_global_index_count), piece.tetrahedra.size());
    EXPECT_EQ(tessiva_tfe_session_regain_subdomain_mesh(host.session, k, mesh), 0);
    EXPECT_EQ(tessiva_tfe_session_regain_subdomain_sizemap(host.session, k, sizemap), 0);
    place(piece.points, tessiva_tfe_session_get_subdomain_vertices_global_index, rebuilt.points);
    // Sizes belong to vertices and so use the vertex indices, although they come from a separate
    // object.
    place(read_sizes(sizemap), tessiva_tfe_session_get_subdomain_vertices_global_index, sizes);
    place(piece.edges, tessiva_tfe_session_get_subdomain_edges_global_index, rebuilt.edges);
    place(piece.triangles, tessiva_tfe_session_get_subdomain_triangles_global_index, rebuilt.triangles);
    place(piece.tetrahedra, tessiva_tfe_session_get_subdomain_tetrahedra_global_index, rebuilt.tetrahedra);
  }
  // Point tags and seeds are not collected from the pieces, so they are taken over to let the
  // comparison cover the rest.
  rebuilt.point_tags = merged.point_tags;
  rebuilt.seeds = merged.seeds;
  EXPECT_TRUE(rebuilt == merged);
  EXPECT_TRUE(sizes == host.sizes());

  const auto global_count = [&](auto get_count) {
    int n = -1;
    EXPECT_EQ(get_count(host.session, &n), 0);
    return static_cast<std::size_t>(n);
  };
  // Vertices, edges and triangles on a cut belong to more than one piece but must be counted once.
  EXPECT_EQ(global_count(tessiva_tfe_session_get_vertex_global_count), merged.points.size());
  EXPECT_EQ(global_count(tessiva_tfe_session_get_edge_global_count), merged.edges.size());
  EXPECT_EQ(global_count(tessiva_tfe_session_get_triangle_global_count), merged.triangles.size());
  EXPECT_EQ(global_count(tessiva_tfe_session_get_tetrahedron_global_count), merged.tetrahedra.size());

  // A sub-domain that is not there has no count, and nothing of it can be handed back.
  int none = -1;
  // One past the last sub-domain; the starting value of -1 shows that the refused call writes 0.
  // The calls below also try 0, the other end of the range.
  EXPECT_EQ(tessiva_tfe_session_get_subdomain_vertices_global_index_count(host.session, count + 1, &none), -1);
  EXPECT_EQ(none, 0);
  EXPECT_EQ(tessiva_tfe_session_regain_subdomain_mesh(host.session, count + 1, host.mesh()), -1);
  EXPECT_EQ(tessiva_tfe_session_regain_subdomain_sizemap(host.session, 0, host.sizemap()), -1);
}

TEST(ThreadedRun, WithoutMergingGivesNoMeshAndReportsTheSubdomains) {
  Host host(sphere(4), {{"number_of_subdomains", "2"}, {"merge_subdomains", "no"}, {"verbose", "5"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_EQ(host.mesh(), nullptr);

  // There is no merged mesh to count, so the total comes from the session and must agree with the
  // number in the printed statistics.
  int tetrahedra = 0;
  tessiva_tfe_session_get_tetrahedron_global_count(host.session, &tetrahedra);
  EXPECT_TRUE(host.inbox.said("Guess for optimal number of subdomains is : 1\n"));
  EXPECT_TRUE(host.inbox.said("Subdomain #2 stats :\n"));
  EXPECT_TRUE(host.inbox.said("  faces      : 320\n"));
  EXPECT_TRUE(host.inbox.said("  tetrahedrag: " + std::to_string(tetrahedra) + "\n"));

  // More sub-domains than tetrahedra: some stay empty.
  Host sparse(sphere(1), {{"number_of_subdomains", "24"}, {"merge_subdomains", "no"}, {"verbose", "4"}});
  ASSERT_EQ(sparse.compute(), 0) << sparse.errors();
  EXPECT_TRUE(sparse.inbox.said("    tetrahedra : 0\n"));
  // Averages over an empty sub-domain would divide by zero, and neither result of that may show up
  // in the printed statistics.
  for (const char* undefined : {"nan", "inf"}) EXPECT_FALSE(sparse.inbox.said(undefined)) << undefined;
}

}  // namespace
}  // namespace tfe::test

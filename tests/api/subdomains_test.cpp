// A run of several sub-domains as its host sees it.
#include <gmock/gmock.h>

#include "api/host.h"

namespace tfe::test {
namespace {

using testing::ElementsAre;

TEST(ThreadedRun, GivesTheSameMeshAndProgressOnAnyNumberOfThreads) {
  const HostMesh surface = joined(nested(4), scaled(box(3), 1, {1.5, 0, 0}));
  std::optional<HostMesh> first;
  for (const char* threads : {"1", "3", "8"}) {
    Host host(surface, {{"number_of_subdomains", "4"}, {"max_number_of_threads", threads}});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    if (!first) first = host.result();
    EXPECT_TRUE(host.result() == *first) << threads;

    // A leaf may be meshed before the last split ends, whose 10 is then no news.
    std::vector<double> progress = host.progress();
    std::erase(progress, 10);
    EXPECT_THAT(progress, ElementsAre(5, 7, 16, 22, 28, 35, 50, 65, 80, 95, 100));
  }
  EXPECT_TRUE(fills(*first, surface));
  EXPECT_THAT(volume_by_tag(*first), ElementsAre(testing::Key(1), testing::Key(2), testing::Key(3)));
}

TEST(ThreadedRun, HidesTheCutsWhenTheOptimiserClosesEachLeaf) {
  const HostMesh surface = sphere(4);
  for (const Settings& settings : {Settings{{"max_edge_length", "0.4"}}, {{"split_overconstrained_edges", "yes"}}}) {
    Host host(surface, settings);
    host.set({{"number_of_subdomains", "3"}});
    ASSERT_EQ(host.compute(), 0) << host.errors();
    EXPECT_TRUE(fills(host.result(), surface)) << settings[0].first;
  }
}

TEST(ThreadedRun, SubdomainsAndTheirGlobalIndicesRebuildTheMergedMesh) {
  HostMesh surface = scaled(sphere(5), 0.7, {0.1, 0.2, 0.3});
  for (int f = 0; f < 500; f += 50) {
    const Triangle& corners = surface.triangles[f].vertices;
    surface.edges.push_back({{corners[0], corners[1]}, f + 1});
  }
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

    const auto global = [&](auto get_index, int local) {
      int index = 0;
      EXPECT_EQ(get_index(host.session, k, local, &index), 0);
      return index;
    };
    const auto place = [&](const auto& locals, auto get_index, auto& all) {
      int local = 0;
      for (auto item : locals) {
        if constexpr (requires { item.vertices; }) {
          for (int& v : item.vertices) v = global(tessiva_tfe_session_get_subdomain_vertices_global_index, v);
        }
        const int index = global(get_index, ++local);
        if (index > std::ssize(all)) all.resize(index);
        all.at(index - 1) = item;
      }
    };
    const HostMesh piece = read_mesh(mesh);
    EXPECT_FALSE(piece.tetrahedra.empty());
    place(piece.points, tessiva_tfe_session_get_subdomain_vertices_global_index, rebuilt.points);
    place(read_sizes(sizemap), tessiva_tfe_session_get_subdomain_vertices_global_index, sizes);
    place(piece.edges, tessiva_tfe_session_get_subdomain_edges_global_index, rebuilt.edges);
    place(piece.triangles, tessiva_tfe_session_get_subdomain_triangles_global_index, rebuilt.triangles);
    place(piece.tetrahedra, tessiva_tfe_session_get_subdomain_tetrahedra_global_index, rebuilt.tetrahedra);
  }
  rebuilt.point_tags = merged.point_tags;
  rebuilt.seeds = merged.seeds;
  EXPECT_TRUE(rebuilt == merged);
  EXPECT_TRUE(sizes == host.sizes());
}

TEST(ThreadedRun, WithoutMergingGivesNoMeshAndReportsTheSubdomains) {
  Host host(sphere(4), {{"number_of_subdomains", "2"}, {"merge_subdomains", "no"}, {"verbose", "5"}});
  ASSERT_EQ(host.compute(), 0) << host.errors();
  EXPECT_EQ(host.mesh(), nullptr);

  int tetrahedra = 0;
  tessiva_tfe_session_get_tetrahedron_global_count(host.session, &tetrahedra);
  EXPECT_TRUE(host.inbox.said("Guess for optimal number of subdomains is : 1\n"));
  EXPECT_TRUE(host.inbox.said("Subdomain #2 stats :\n"));
  EXPECT_TRUE(host.inbox.said("  faces      : 320\n"));
  EXPECT_TRUE(host.inbox.said("  tetrahedrag: " + std::to_string(tetrahedra) + "\n"));
}

}  // namespace
}  // namespace tfe::test

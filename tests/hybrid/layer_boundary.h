// A surface meshed up to its recovered boundary in one sub-domain, with layer constraints, for the tests of the
// boundary layers that work on the engine mesh.
#pragma once

#include "api/host.h"
#include "hybrid/boundary_layers/action_builders.h"
#include "hybrid/boundary_layers/layer_context.h"
#include "kernel/mesh/connectivity.h"
#include "kernel/mesh/incidence_lists.h"
#include "kernel/mesh/optional_arrays.h"
#include "kernel/mesh/tetra_links.h"
#include "parallel/interface_matching.h"
#include "parallel/subdomain_count.h"
#include "pipeline/life_cycle.h"

namespace tfe {

using SizeSpecificationHandle = Owned<tessiva_tfe_size_specification_t>;

// A surface meshed up to its recovered boundary in one sub-domain, with the layer constraints that `add` gives it.
class Boundary {
 public:
  template <typename Add>
  Boundary(const test::HostMesh& surface, Add add, test::Settings settings = {})
      : host_(surface, with_metric(std::move(settings))),
        sizes_(tessiva_tfe_size_specification_new(host_.context), {&tessiva_tfe_size_specification_delete}) {
    add(sizes_.get());
    tessiva_tfe_session_set_size_specification(host_.session, sizes_.get());
  }

  // Meshes the boundary; call before anything else.
  tfe_mesh_t& mesh(tessiva_tfe_domain_specification_t* domains = nullptr) {
    if (!root_) {
      if (domains != nullptr) tessiva_tfe_session_set_domain_specification(host_.session, domains);
      EXPECT_EQ(tfe_subdomain_prepare_root(*host_.session, root_), kOk);
      EXPECT_EQ(tfe_subdomain_final_mesh(*root_), kOk) << host_.errors();
      tfe_pool_t pool;
      EXPECT_EQ(tfe_parallel_match_interfaces(*host_.session, {&root_, 1}, pool), kOk);
      prepare(*root_->mesh);
    }
    return *root_->mesh;
  }

  // The host that hears the messages of the run.
  const test::Host& host() const { return host_; }

  // What the generator builds before the topology.
  static void prepare(tfe_mesh_t& mesh) {
    ASSERT_EQ(tfe_mesh_build_vertex_tetra(mesh), kOk);
    ASSERT_EQ(tfe_mesh_ensure_volume_connectivity(mesh), kOk);
    ASSERT_EQ(tfe_mesh_build_vertex_edges(mesh), kOk);
    ASSERT_EQ(tfe_mesh_build_edge_faces(mesh), kOk);
    ASSERT_EQ(tfe_mesh_alloc_tetra_neighbours(mesh), kOk);
    ASSERT_EQ(tfe_mesh_alloc_tetra_stamp(mesh), kOk);
    ASSERT_EQ(tfe_mesh_alloc_vertex_stamp(mesh), kOk);
  }

  // The context after the surface analysis: topology, first-layer heights, wires and actions.
  Owned<tfe_bl_t> analyse() {
    tfe_mesh_t& engine = mesh();
    Owned<tfe_bl_t> bl = tfe_bl_ctx_new(engine);
    EXPECT_EQ(tfe_bl_topology_step(engine, *bl), kOk);
    EXPECT_EQ(tfe_bl_heights_new(engine, bl->heights), kOk);
    EXPECT_EQ(tfe_bl_compute_heights(engine, bl->heights, 1), kOk);
    EXPECT_EQ(tfe_bl_wire_prepare(engine, *bl), kOk);
    EXPECT_EQ(tfe_bl_wires_build(engine, *bl), kOk);
    if (engine.params.boundary_layer.imprinting) {
      EXPECT_EQ(tfe_bl_actions_imprint_edge(engine, *bl), kOk);
      EXPECT_EQ(tfe_bl_actions_imprint_quad(engine, *bl), kOk);
    }
    EXPECT_EQ(tfe_bl_actions_extrusion_prism(engine, *bl), kOk);
    EXPECT_EQ(tfe_bl_actions_extrusion_hexa(engine, *bl), kOk);
    return bl;
  }

 private:
  static test::Settings with_metric(test::Settings settings) {
    settings.emplace_back("metric", "anisotropic");
    return settings;
  }

  test::Host host_;
  SizeSpecificationHandle sizes_;
  Owned<tfe_subdomain_t> root_;
};

}  // namespace tfe

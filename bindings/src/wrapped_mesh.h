// A view of a mesh-data mesh through the mesh interface.
#pragma once

#include <tessiva/tessiva.h>
#include <vyr/mesh_interface.h>

#include <array>

#include "element_kinds.h"

namespace tfe::bindings {

class TfeWrappedMesh final : public VyrIMshMesh {
 public:
  explicit TfeWrappedMesh(tessiva_mesh_t& mesh);

  VyrMshVertexService* Vertices() override;
  VyrMshVertexService* Vertices() const override;
  VyrMshElementService* Elements() override;
  VyrMshElementService* Elements() const override;
  VyrMshDomainService* Domains() override;
  VyrMshDomainService* Domains() const override;
  VyrMshTagSystem* TagSystem() override;
  VyrMshTagSystem* TagSystem() const override;

  const tessiva_mesh_t& mesh() const { return mesh_; }
  std::uint32_t vertex_count() const { return vertex_count_; }
  std::uint32_t element_count() const { return element_count_; }
  std::uint32_t domain_count() const { return domain_count_; }

  // Empty items outside the counts, and where the mesh cannot be read.
  VyrMshVertex vertex(std::uint32_t index) const;
  VyrMshElement element(std::uint32_t index) const;
  VyrMshDomain domain(std::uint32_t index) const;

 private:
  const tessiva_mesh_t& mesh_;
  std::uint32_t vertex_count_ = 0;
  std::array<std::uint32_t, kKindCount> counts_{};
  std::uint32_t element_count_ = 0;
  std::uint32_t domain_count_ = 0;
};

}  // namespace tfe::bindings

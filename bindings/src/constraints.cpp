// Boundary layers, domains, frozen vertices and sizes, as records of the specifications, the vertex maps and the
// size-map creators.
#include <optional>
#include <unordered_set>

#include <tessiva_tfe/core_mesher.h>
#include "interface_values.h"
#include "services.h"
#include "status_guard.h"

using tfe::bindings::guarded;
using tfe::bindings::sign_of;
using tfe::bindings::status_of;

namespace {

bool is_face(VyrMshElement::Type type) {
  return type >= VyrMshElement::Triangle && type <= VyrMshElement::QuadraticQuadrangle;
}

}  // namespace

// ---- Boundary layers ----

long VyrMshTFECore::LayerRecorded(int recorded) {
  const long status = status_of(recorded);
  if (status == VYR_S_OK) steps_[kBoundaryLayer] = true;
  return status;
}

template <class Record>
long VyrMshTFECore::AddBoundaryLayerAtEachFaceTag(VyrIMshMesh* faces, Record record) {
  if (faces == nullptr) return VYR_E_FAIL;
  return guarded([&] {
    const tfe::bindings::Held<VyrMshElementService> elements(std::as_const(*faces).Elements());
    if (!elements) return VYR_E_FAIL;
    std::unordered_set<std::int32_t> seen;
    return tfe::bindings::walk(*elements, [&](const VyrMshElement& element) {
      if (!is_face(element.GetType()) || !seen.insert(element.GetTag().GetValue()).second) return VYR_S_OK;
      return record(element.GetTag());
    });
  });
}

long VyrMshTFECore::AddBoundaryLayerArithmeticConstraint(const VyrMshTag& tag, double first_height,
                                                         double first_increment, double second_increment,
                                                         int first_segment_layers, int max_layers, bool relative) {
  return LayerRecorded(tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_face(
      size_specification_, first_height, first_increment, second_increment, first_segment_layers, max_layers, relative,
      tag.GetValue()));
}

long VyrMshTFECore::AddBoundaryLayerArithmeticConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side,
                                                         double first_height, double first_increment,
                                                         double second_increment, int first_segment_layers,
                                                         int max_layers, bool relative) {
  const auto sign = sign_of(side);
  if (!sign) return VYR_E_FAIL;
  return LayerRecorded(tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_oriented_face(
      size_specification_, first_height, first_increment, second_increment, first_segment_layers, max_layers, relative,
      tag.GetValue(), *sign));
}

long VyrMshTFECore::AddBoundaryLayerArithmeticConstraint(VyrIMshMesh* faces, double first_height,
                                                         double first_increment, double second_increment,
                                                         int first_segment_layers, int max_layers, bool relative) {
  return AddBoundaryLayerAtEachFaceTag(faces, [&](const VyrMshTag& tag) {
    return AddBoundaryLayerArithmeticConstraint(tag, VyrMshElement::Positive, first_height, first_increment,
                                                second_increment, first_segment_layers, max_layers, relative);
  });
}

long VyrMshTFECore::AddBoundaryLayerGeometricConstraint(const VyrMshTag& tag, double first_height, double first_ratio,
                                                        double second_ratio, int first_segment_layers, int max_layers,
                                                        bool relative) {
  return LayerRecorded(tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_face(
      size_specification_, first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative,
      tag.GetValue()));
}

long VyrMshTFECore::AddGeometricLayerConstraint(const int* tags, const int* signs, int count, double first_height,
                                                double first_ratio, double second_ratio, int first_segment_layers,
                                                int max_layers, bool relative) {
  const int domain =
      domain_specification_ == nullptr || count == 0
          ? 0
          : tessiva_tfe_domain_specification_find_domain_constraint(domain_specification_, tags, signs, count);
  if (domain > 0) {
    VYR_TRY(status_of(tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_domain(
        size_specification_, first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative,
        domain)));
  } else {
    for (int k = 0; k < count; ++k) {
      VYR_TRY(status_of(tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_oriented_face(
          size_specification_, first_height, first_ratio, second_ratio, first_segment_layers, max_layers, relative,
          tags[k], signs[k])));
    }
  }
  steps_[kBoundaryLayer] = true;
  return VYR_S_OK;
}

long VyrMshTFECore::AddBoundaryLayerGeometricConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side,
                                                        double first_height, double first_ratio, double second_ratio,
                                                        int first_segment_layers, int max_layers, bool relative) {
  const auto sign = sign_of(side);
  if (!sign) return VYR_E_FAIL;
  const int value = tag.GetValue();
  return AddGeometricLayerConstraint(&value, &*sign, 1, first_height, first_ratio, second_ratio, first_segment_layers,
                                     max_layers, relative);
}

long VyrMshTFECore::AddBoundaryLayerGeometricConstraint(VyrIMshMesh* faces, double first_height, double first_ratio,
                                                        double second_ratio, int first_segment_layers, int max_layers,
                                                        bool relative) {
  return AddBoundaryLayerAtEachFaceTag(faces, [&](const VyrMshTag& tag) {
    return AddBoundaryLayerGeometricConstraint(tag, first_height, first_ratio, second_ratio, first_segment_layers,
                                               max_layers, relative);
  });
}

long VyrMshTFECore::AddBoundaryLayerUniformConstraint(const VyrMshTag& tag, double height, int layers, bool relative) {
  return LayerRecorded(tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(
      size_specification_, height, layers, relative, tag.GetValue()));
}

long VyrMshTFECore::AddBoundaryLayerUniformConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side,
                                                      double height, int layers, bool relative) {
  const auto sign = sign_of(side);
  if (!sign) return VYR_E_FAIL;
  return LayerRecorded(tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
      size_specification_, height, layers, relative, tag.GetValue(), *sign));
}

long VyrMshTFECore::AddBoundaryLayerUniformConstraint(VyrIMshMesh* faces, double height, int layers, bool relative) {
  return AddBoundaryLayerAtEachFaceTag(faces, [&](const VyrMshTag& tag) {
    return AddBoundaryLayerUniformConstraint(tag, VyrMshElement::Positive, height, layers, relative);
  });
}

// ---- Domains ----

long VyrMshTFECore::AddDomainConstraint(const int* tags, const int* signs, int count, bool keep, bool wrap,
                                        bool implicit, bool artificial) {
  const auto add = implicit ? tessiva_tfe_domain_specification_add_implicit_constraint
                            : tessiva_tfe_domain_specification_add_explicit_constraint;
  VYR_TRY(status_of(add(domain_specification_, tags, signs, count, keep, wrap)));
  if (!artificial) return VYR_S_OK;
  if (wrap) return VYR_E_FAIL;  // an artificial domain is never wrapped
  return status_of(
      tessiva_tfe_domain_specification_add_artificial_constraint(domain_specification_, tags, signs, count, keep));
}

long VyrMshTFECore::AddDomainConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep, bool wrap,
                                        bool implicit, bool artificial) {
  const auto sign = sign_of(side);
  if (!sign) return VYR_E_FAIL;
  const int value = tag.GetValue();
  return AddDomainConstraint(&value, &*sign, 1, keep, wrap, implicit, artificial);
}

long VyrMshTFECore::AddDomainExplicitConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep,
                                                bool wrap) {
  return AddDomainConstraint(tag, side, keep, wrap, false, false);
}

long VyrMshTFECore::AddDomainImplicitConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side, bool keep) {
  return AddDomainConstraint(tag, side, keep, true, true, false);
}

long VyrMshTFECore::AddDomainArtificialConstraint(const VyrMshTag& tag, VyrMshElement::Orientation side) {
  return AddDomainConstraint(tag, side, false, false, false, true);
}

// ---- Vertices ----

long VyrMshTFECore::AddFrozenConstraint(VyrMshVertexIndex& vertex) {
  if (converted_mesh_ == nullptr) return VYR_E_FAIL;
  const auto id = converted_id_of_host_.find(vertex.GetValue());
  if (id == converted_id_of_host_.end()) return VYR_E_FAIL;
  constexpr int kRequired = 1;
  return status_of(tessiva_mesh_set_vertex_required_property(converted_mesh_, id->second, &kRequired));
}

long VyrMshTFECore::RelativeVertexValue(const VyrMshVertexIndex& vertex, int sizemap_type, double* values) const {
  int type = 0;
  tessiva_size_function_t function = nullptr;
  void* data = nullptr;
  if (run_output_sizemap_ == nullptr || tessiva_sizemap_get_type(run_output_sizemap_, &type) != TESSIVA_STATUS_OK ||
      type != sizemap_type || tessiva_sizemap_get_function(run_output_sizemap_, &function) != TESSIVA_STATUS_OK ||
      tessiva_sizemap_get_user_data(run_output_sizemap_, &data) != TESSIVA_STATUS_OK) {
    return VYR_E_FAIL;
  }
  const int id = InputIdOf(vertex);
  if (id == 0) return VYR_E_FAIL;
  return status_of(reinterpret_cast<tessiva_size_at_vertex_cb_t>(function)(id, values, data));
}

long VyrMshTFECore::AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, double size) {
  if (IsNoVertex(vertex)) return VYR_E_FAIL;
  return guarded([&] {
    const auto [stored, added] = vertex_sizes_.try_emplace(vertex.GetValue(), size);
    if (!added) stored->second = std::min(stored->second, size);
    return VYR_S_OK;
  });
}

long VyrMshTFECore::AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, double size, bool relative) {
  if (!relative) return AddVertexSizeConstraint(vertex, size);
  double given = 0;
  VYR_TRY(RelativeVertexValue(vertex, TESSIVA_SIZEMAP_ISO_MESH_VERTEX, &given));
  return AddVertexSizeConstraint(vertex, size * given);
}

long VyrMshTFECore::AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, const double (&metric)[6]) {
  if (IsNoVertex(vertex)) return VYR_E_FAIL;
  return guarded([&] {
    std::copy(metric, metric + 6, vertex_metrics_[vertex.GetValue()].begin());
    return VYR_S_OK;
  });
}

long VyrMshTFECore::AddVertexSizeConstraint(const VyrMshVertexIndex& vertex, const double (&metric)[6], bool relative) {
  if (!relative) return AddVertexSizeConstraint(vertex, metric);
  double product[6] = {};
  VYR_TRY(RelativeVertexValue(vertex, TESSIVA_SIZEMAP_ANISO_MESH_VERTEX, product));
  for (int i = 0; i < 6; ++i) product[i] *= metric[i];
  return AddVertexSizeConstraint(vertex, product);
}

// ---- Sizes near shapes ----

template <class Add>
long VyrMshTFECore::AddToBothCreators(Add add) {
  if (iso_creator_ == nullptr || aniso_creator_ == nullptr) return VYR_E_FAIL;
  VYR_TRY(status_of(add(iso_creator_)));
  return status_of(add(aniso_creator_));
}

long VyrMshTFECore::AddSphereSizeConstraint(const double (&centre)[3], double radius, double size) {
  return AddToBothCreators([&](tessiva_sizemap_creator_t* creator) {
    return tessiva_sizemap_creator_add_constraint_on_sphere(creator, centre, radius, size);
  });
}

long VyrMshTFECore::AddCylinderSizeConstraint(const double (&a)[3], const double (&b)[3], double radius, double size) {
  return AddToBothCreators([&](tessiva_sizemap_creator_t* creator) {
    return tessiva_sizemap_creator_add_constraint_on_cylinder(creator, a, b, radius, size);
  });
}

long VyrMshTFECore::AddCubeSizeConstraint(const double (&c1)[3], const double (&c2)[3], const double (&c3)[3],
                                          const double (&c4)[3], const double (&c5)[3], const double (&c6)[3],
                                          const double (&c7)[3], const double (&c8)[3], double size) {
  return AddToBothCreators([&](tessiva_sizemap_creator_t* creator) {
    return tessiva_sizemap_creator_add_constraint_on_hexahedron(creator, c1, c2, c3, c4, c5, c6, c7, c8, size);
  });
}

// ---- Forms that this mesher does not offer ----

long VyrMshTFECore::AddCubeSizeConstraint(const double (&)[3], const double (&)[3], double) { return VYR_E_FAIL; }
long VyrMshTFECore::AddDomainArtificialConstraint(const VyrMshDomain&) { return VYR_E_FAIL; }
long VyrMshTFECore::AddDomainExplicitConstraint(const VyrMshDomain&, bool, bool) { return VYR_E_FAIL; }
long VyrMshTFECore::AddDomainExplicitConstraint(VyrIMshMesh*, bool, bool) { return VYR_E_FAIL; }
long VyrMshTFECore::AddFrozenConstraint(VyrMshElementIndex&) { return VYR_E_FAIL; }
long VyrMshTFECore::AddShapeSizeConstraint(VyrIMshMesh*, double) { return VYR_E_FAIL; }
long VyrMshTFECore::AddShapeSizeConstraint(VyrIMshMesh*, const double (&)[6]) { return VYR_E_FAIL; }
long VyrMshTFECore::AddSurfaceGeometricConstraint(const VyrMshTag&, double, double, double, double) {
  return VYR_E_FAIL;
}
long VyrMshTFECore::AddVertexSizeConstraint(const double (&)[3], double) { return VYR_E_FAIL; }
long VyrMshTFECore::AddVertexSizeConstraint(const double (&)[3], double, bool) { return VYR_E_FAIL; }
long VyrMshTFECore::AddVertexSizeConstraint(const double (&)[3], const double (&)[6]) { return VYR_E_FAIL; }
long VyrMshTFECore::AddVertexSizeConstraint(const double (&)[3], const double (&)[6], bool) { return VYR_E_FAIL; }
long VyrMshTFECore::AddCartesianCoreConstraint(VyrIMshMesh*) { return VYR_S_OK; }
long VyrMshTFECore::AddCartesianCoreConstraint(VyrIMshMesh*, double) { return VYR_S_OK; }

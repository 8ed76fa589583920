// Constraints on CAD entities: the core's constraints on their tags or on lists of tags with sides, and the surface
// sizings that the CAD state keeps.
#include <unordered_set>

#include <tessiva_tfe/cad_mesher.h>
#include "cad_state.h"
#include "interface_values.h"
#include "status_guard.h"

using tfe::bindings::guarded;

// The height law of a boundary layer and its arguments, in the order that the core's forms take them.
struct VyrMshTFE::LayerLaw {
  enum Kind { Uniform, Arithmetic, Geometric };

  Kind kind = Uniform;
  double first_height = 0;
  double first_step = 0;  // increment or ratio
  double second_step = 0;
  int first_segment_layers = 0;  // the number of layers of a uniform law
  int max_layers = 0;
  bool relative = false;

  static LayerLaw uniform(double height, int layers, bool relative) {
    return {.kind = Uniform, .first_height = height, .first_segment_layers = layers, .relative = relative};
  }
  static LayerLaw stepped(Kind kind, double first_height, double first_step, double second_step,
                          int first_segment_layers, int max_layers, bool relative) {
    return {kind, first_height, first_step, second_step, first_segment_layers, max_layers, relative};
  }
};

// What a domain constraint asks, beside its faces: the two options and the kind.
struct VyrMshTFE::DomainFlags {
  bool keep = false;
  bool wrap = false;
  bool implicit = false;
  bool artificial = false;
};

// Tags with the signs of the C interface: +1 for the side that the normals point to.
struct VyrMshTFE::OrientedTags {
  std::vector<int> tags;
  std::vector<int> signs;

  void add(int tag, int sign) {
    tags.push_back(tag);
    signs.push_back(sign);
  }
  int count() const { return static_cast<int>(tags.size()); }
};

namespace {

using Orientation = VyrMshElement::Orientation;

// A side of a face as the domain forms read it: +1 is the side that the normals point to.
std::optional<Orientation> domain_orientation_of(int side) {
  if (side == 1) return VyrMshElement::Positive;
  if (side == -1) return VyrMshElement::Negative;
  return std::nullopt;
}

VyrMshTag tag_of_id(int id) { return VyrMshTag(static_cast<std::uint32_t>(id)); }

}  // namespace

bool VyrMshTFE::HasID(VyrFace* face) const { return face != nullptr && state_->faces.id_of(face) != 0; }

// ---- Boundary layers ----

long VyrMshTFE::AddLayer(const VyrMshTag& tag, const Orientation* side, const LayerLaw& law) {
  const LayerLaw& l = law;
  switch (law.kind) {
    case LayerLaw::Uniform:
      return side == nullptr
                 ? AddBoundaryLayerUniformConstraint(tag, l.first_height, l.first_segment_layers, l.relative)
                 : AddBoundaryLayerUniformConstraint(tag, *side, l.first_height, l.first_segment_layers, l.relative);
    case LayerLaw::Arithmetic:
      return side == nullptr
                 ? AddBoundaryLayerArithmeticConstraint(tag, l.first_height, l.first_step, l.second_step,
                                                        l.first_segment_layers, l.max_layers, l.relative)
                 : AddBoundaryLayerArithmeticConstraint(tag, *side, l.first_height, l.first_step, l.second_step,
                                                        l.first_segment_layers, l.max_layers, l.relative);
    case LayerLaw::Geometric:
      return side == nullptr
                 ? AddBoundaryLayerGeometricConstraint(tag, l.first_height, l.first_step, l.second_step,
                                                       l.first_segment_layers, l.max_layers, l.relative)
                 : AddBoundaryLayerGeometricConstraint(tag, *side, l.first_height, l.first_step, l.second_step,
                                                       l.first_segment_layers, l.max_layers, l.relative);
  }
  return VYR_E_FAIL;
}

// Layers on the sides of a face's tag, a side as the domains read it: +1 the side that du x dv points to, -1 the
// other, 0 both; another side adds nothing.
long VyrMshTFE::AddLayerOnSides(const VyrMshTag& tag, int side, const LayerLaw& law) {
  const Orientation positive = VyrMshElement::Positive, negative = VyrMshElement::Negative;
  switch (side) {
    case 1:
      return AddLayer(tag, &positive, law);
    case -1:
      return AddLayer(tag, &negative, law);
    case 0:
      VYR_TRY(AddLayer(tag, &positive, law));
      return AddLayer(tag, &negative, law);
    default:
      return VYR_S_OK;
  }
}

// The face-with-side form keeps the convention that hosts have written against: -1 is the side that du x dv points to.
long VyrMshTFE::AddLayerOnFace(VyrFace* face, short side, const LayerLaw& law) {
  if (!HasID(face)) return VYR_E_FAIL;
  return AddLayerOnSides(tag_of_id(state_->faces.id_of(face)), -side, law);
}

long VyrMshTFE::AddLayerOnFace(VyrFace* face, const LayerLaw& law) {
  if (!HasID(face)) return VYR_E_FAIL;
  return AddLayer(tag_of_id(state_->faces.id_of(face)), nullptr, law);
}

// Inside the volume, on the side of each face that its domain constraint takes.
long VyrMshTFE::AddLayerOnVolume(VyrVolume* volume, const LayerLaw& law) {
  if (volume == nullptr || state_->volumes.id_of(volume) == 0) return VYR_E_FAIL;
  for (const tfe::bindings::FaceInVolume& use : state_->faces_of_volume.of(volume)) {
    VYR_TRY(AddLayerOnSides(tag_of_id(state_->faces.id_of(use.face)), use.side, law));
  }
  return VYR_S_OK;
}

long VyrMshTFE::AddLayerOnBody(VyrBody* body, const LayerLaw& law) {
  if (body == nullptr || state_->bodies_by_id.id_of(body) == 0) return VYR_E_FAIL;
  for (VyrVolume* volume : state_->volumes_of_body.of(body)) VYR_TRY(AddLayerOnVolume(volume, law));
  for (VyrFace* face : state_->dangling_faces.of(body)) VYR_TRY(AddLayerOnFace(face, law));
  return VYR_S_OK;
}

long VyrMshTFE::AddGeometricLayerOnTags(const OrientedTags& faces, const LayerLaw& law) {
  return AddGeometricLayerConstraint(faces.tags.data(), faces.signs.data(), faces.count(), law.first_height,
                                     law.first_step, law.second_step, law.first_segment_layers, law.max_layers,
                                     law.relative);
}

long VyrMshTFE::AddBoundaryLayerUniformConstraint(VyrFace* face, short side, double height, int layers, bool relative) {
  return guarded([&] { return AddLayerOnFace(face, side, LayerLaw::uniform(height, layers, relative)); });
}

long VyrMshTFE::AddBoundaryLayerUniformConstraint(VyrFace* face, double height, int layers, bool relative) {
  return guarded([&] { return AddLayerOnFace(face, LayerLaw::uniform(height, layers, relative)); });
}

long VyrMshTFE::AddBoundaryLayerUniformConstraint(VyrVolume* volume, double height, int layers, bool relative) {
  return guarded([&] { return AddLayerOnVolume(volume, LayerLaw::uniform(height, layers, relative)); });
}

long VyrMshTFE::AddBoundaryLayerUniformConstraint(VyrBody* body, double height, int layers, bool relative) {
  return guarded([&] { return AddLayerOnBody(body, LayerLaw::uniform(height, layers, relative)); });
}

long VyrMshTFE::AddBoundaryLayerUniformConstraint(VyrListPtrVyrFace&, VyrRawCollint&, double, int, bool) {
  return VYR_E_FAIL;
}

long VyrMshTFE::AddBoundaryLayerArithmeticConstraint(VyrFace* face, short side, double first_height,
                                                     double first_increment, double second_increment,
                                                     int first_segment_layers, int max_layers, bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Arithmetic, first_height, first_increment, second_increment,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnFace(face, side, law); });
}

long VyrMshTFE::AddBoundaryLayerArithmeticConstraint(VyrFace* face, double first_height, double first_increment,
                                                     double second_increment, int first_segment_layers, int max_layers,
                                                     bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Arithmetic, first_height, first_increment, second_increment,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnFace(face, law); });
}

long VyrMshTFE::AddBoundaryLayerArithmeticConstraint(VyrVolume* volume, double first_height, double first_increment,
                                                     double second_increment, int first_segment_layers, int max_layers,
                                                     bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Arithmetic, first_height, first_increment, second_increment,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnVolume(volume, law); });
}

long VyrMshTFE::AddBoundaryLayerArithmeticConstraint(VyrBody* body, double first_height, double first_increment,
                                                     double second_increment, int first_segment_layers, int max_layers,
                                                     bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Arithmetic, first_height, first_increment, second_increment,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnBody(body, law); });
}

long VyrMshTFE::AddBoundaryLayerArithmeticConstraint(VyrListPtrVyrFace&, VyrRawCollint&, double, double, double, int,
                                                     int, bool) {
  return VYR_E_FAIL;
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrFace* face, short side, double first_height, double first_ratio,
                                                    double second_ratio, int first_segment_layers, int max_layers,
                                                    bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnFace(face, side, law); });
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrFace* face, double first_height, double first_ratio,
                                                    double second_ratio, int first_segment_layers, int max_layers,
                                                    bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnFace(face, law); });
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrVolume* volume, double first_height, double first_ratio,
                                                    double second_ratio, int first_segment_layers, int max_layers,
                                                    bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnVolume(volume, law); });
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrBody* body, double first_height, double first_ratio,
                                                    double second_ratio, int first_segment_layers, int max_layers,
                                                    bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] { return AddLayerOnBody(body, law); });
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, double first_height,
                                                    double first_ratio, double second_ratio, int first_segment_layers,
                                                    int max_layers, bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientFaces(faces, sides, oriented));
    return AddGeometricLayerOnTags(oriented, law);
  });
}

// ---- From lists to oriented tags ----

namespace {

// The C interface's signs of a tag list; VYR_E_FAIL for an orientation that is neither side.
template <class Oriented>
long sign_tags(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations, Oriented& oriented) {
  if (tags.Size() != orientations.Size()) return VYR_E_FAIL;
  for (int k = 1; k <= tags.Size(); ++k) {
    const auto sign = tfe::bindings::sign_of(orientations[k]);
    if (!sign) return VYR_E_FAIL;
    oriented.add(static_cast<int>(tags[k].GetValue()), *sign);
  }
  return VYR_S_OK;
}

}  // namespace

long VyrMshTFE::OrientFaces(VyrListPtrVyrFace& faces, VyrRawCollint& sides, OrientedTags& oriented) const {
  if (faces.Size() != sides.Size()) return VYR_E_FAIL;
  for (int k = 1; k <= faces.Size(); ++k) {
    if (!HasID(faces[k]) || !domain_orientation_of(sides[k])) return VYR_E_FAIL;
    oriented.add(state_->faces.id_of(faces[k]), sides[k]);
  }
  return VYR_S_OK;
}

long VyrMshTFE::OrientVolume(VyrVolume* volume, OrientedTags& oriented) const {
  if (volume == nullptr) return VYR_E_FAIL;
  for (const tfe::bindings::FaceInVolume& use : state_->faces_of_volume.of(volume)) {
    if (!domain_orientation_of(use.side)) return VYR_E_FAIL;
    oriented.add(state_->faces.id_of(use.face), use.side);
  }
  return VYR_S_OK;
}

long VyrMshTFE::AddBoundaryLayerGeometricConstraint(VyrListValVyrMshTag& tags,
                                                    VyrListValVyrMshOrientation& orientations, double first_height,
                                                    double first_ratio, double second_ratio, int first_segment_layers,
                                                    int max_layers, bool relative) {
  const LayerLaw law = LayerLaw::stepped(LayerLaw::Geometric, first_height, first_ratio, second_ratio,
                                         first_segment_layers, max_layers, relative);
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(sign_tags(tags, orientations, oriented));
    return AddGeometricLayerOnTags(oriented, law);
  });
}

// ---- Domains ----

long VyrMshTFE::AddDomainConstraint(const OrientedTags& faces, const DomainFlags& flags) {
  return VyrMshTFECore::AddDomainConstraint(faces.tags.data(), faces.signs.data(), faces.count(), flags.keep,
                                            flags.wrap, flags.implicit, flags.artificial);
}

long VyrMshTFE::AddDomainConstraint(const VyrMshTag& tag, short side, const DomainFlags& flags) {
  const auto orientation = domain_orientation_of(side);
  if (!orientation) return VYR_E_FAIL;
  if (flags.implicit) return VyrMshTFECore::AddDomainImplicitConstraint(tag, *orientation, flags.keep);
  if (flags.artificial) return VyrMshTFECore::AddDomainArtificialConstraint(tag, *orientation);
  return VyrMshTFECore::AddDomainExplicitConstraint(tag, *orientation, flags.keep, flags.wrap);
}

namespace {

constexpr bool kWrap = true;

}  // namespace

long VyrMshTFE::AddDomainExplicitConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, bool keep, bool wrap) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientFaces(faces, sides, oriented));
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = wrap});
  });
}

long VyrMshTFE::AddDomainExplicitConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations,
                                            bool keep, bool wrap) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(sign_tags(tags, orientations, oriented));
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = wrap});
  });
}

long VyrMshTFE::AddDomainExplicitConstraint(VyrVolume* volume, bool keep, bool wrap) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientVolume(volume, oriented));
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = wrap});
  });
}

long VyrMshTFE::AddDomainExplicitConstraint(VyrFace* face, short side, bool keep, bool wrap) {
  return guarded([&] {
    if (!HasID(face)) return VYR_E_FAIL;
    return AddDomainConstraint(tag_of_id(state_->faces.id_of(face)), side, {.keep = keep, .wrap = wrap});
  });
}

// The volume lies behind the faces whose normals leave it, and in front of the others. A tag met again is listed once.
long VyrMshTFE::AddDomainExplicitConstraint(VyrPolyVolume* volume, bool keep) {
  return guarded([&] {
    OrientedTags oriented;
    if (volume != nullptr) {
      std::unordered_set<std::uint32_t> listed;
      for (const VyrPolyVolume::FaceUse& use : volume->GetFaces()) {
        if (use.face == nullptr) return VYR_S_OK;
        if (!listed.insert(use.face->GetCellTag()).second) continue;
        oriented.add(static_cast<int>(use.face->GetCellTag()), use.orientation == 1 ? -1 : 1);
      }
    }
    return AddDomainConstraint(oriented, {.keep = keep});
  });
}

long VyrMshTFE::AddDomainImplicitConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides, bool keep) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientFaces(faces, sides, oriented));
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = kWrap, .implicit = true});
  });
}

long VyrMshTFE::AddDomainImplicitConstraint(VyrListPtrVyrPolyFace& faces, VyrRawCollint& sides, bool keep) {
  return guarded([&] {
    if (faces.Size() != sides.Size()) return VYR_E_FAIL;
    OrientedTags oriented;
    for (int k = 1; k <= faces.Size(); ++k) {
      if (faces[k] == nullptr || !domain_orientation_of(sides[k])) return VYR_E_FAIL;
      oriented.add(static_cast<int>(faces[k]->GetCellTag()), sides[k]);
    }
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = kWrap, .implicit = true});
  });
}

long VyrMshTFE::AddDomainImplicitConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations,
                                            bool keep) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(sign_tags(tags, orientations, oriented));
    return AddDomainConstraint(oriented, {.keep = keep, .wrap = kWrap, .implicit = true});
  });
}

long VyrMshTFE::AddDomainImplicitConstraint(VyrFace* face, short side, bool keep) {
  return guarded([&] {
    if (!HasID(face)) return VYR_E_FAIL;
    return AddDomainConstraint(tag_of_id(state_->faces.id_of(face)), side, {.keep = keep, .implicit = true});
  });
}

long VyrMshTFE::AddDomainImplicitConstraint(VyrPolyFace* face, short side, bool keep) {
  return guarded([&] {
    if (face == nullptr) return VYR_E_FAIL;
    return AddDomainConstraint(VyrMshTag(face->GetCellTag()), side, {.keep = keep, .implicit = true});
  });
}

long VyrMshTFE::AddDomainArtificialConstraint(VyrListPtrVyrFace& faces, VyrRawCollint& sides) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientFaces(faces, sides, oriented));
    return AddDomainConstraint(oriented, {.artificial = true});
  });
}

long VyrMshTFE::AddDomainArtificialConstraint(VyrListValVyrMshTag& tags, VyrListValVyrMshOrientation& orientations) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(sign_tags(tags, orientations, oriented));
    return AddDomainConstraint(oriented, {.artificial = true});
  });
}

long VyrMshTFE::AddDomainArtificialConstraint(VyrVolume* volume) {
  return guarded([&] {
    OrientedTags oriented;
    VYR_TRY(OrientVolume(volume, oriented));
    return AddDomainConstraint(oriented, {.artificial = true});
  });
}

long VyrMshTFE::AddDomainArtificialConstraint(VyrFace* face, short side) {
  return guarded([&] {
    if (!HasID(face)) return VYR_E_FAIL;
    return AddDomainConstraint(tag_of_id(state_->faces.id_of(face)), side, {.artificial = true});
  });
}

// ---- Surface sizing ----

namespace {

template <class Entity>
long add_sizing(const tfe::bindings::IdRegistry<Entity>& registry,
                std::unordered_map<const Entity*, const tfe::bindings::SurfaceSizing*>& sizings,
                std::vector<std::unique_ptr<tfe::bindings::SurfaceSizing>>& records, Entity* entity,
                const tfe::bindings::SurfaceSizing& sizing) {
  if (entity == nullptr || registry.id_of(entity) == 0 || sizings.contains(entity)) return VYR_E_FAIL;
  records.push_back(std::make_unique<tfe::bindings::SurfaceSizing>(sizing));
  sizings.emplace(entity, records.back().get());
  return VYR_S_OK;
}

}  // namespace

long VyrMshTFE::AddSurfaceGeometricConstraint(VyrEdge* edge, double angle, double chordal_error, double min_size,
                                              double max_size) {
  return guarded([&] {
    return add_sizing(state_->edges, state_->edge_sizing, state_->sizings, edge,
                      {.angle = angle, .chordal_error = chordal_error, .min_size = min_size, .max_size = max_size});
  });
}

long VyrMshTFE::AddSurfaceGeometricConstraint(VyrFace* face, double angle, double chordal_error, double min_size,
                                              double max_size) {
  return guarded([&] {
    return add_sizing(state_->faces, state_->face_sizing, state_->sizings, face,
                      {.angle = angle, .chordal_error = chordal_error, .min_size = min_size, .max_size = max_size});
  });
}

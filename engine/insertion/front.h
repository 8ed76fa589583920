// The front of the frontal insertion: the faces between the region that is filled and the region still to fill, each
// with the point that would make a good tetrahedron over it.
#pragma once

#include <cstdint>

#include "kernel/mesh/mesh.h"
#include "sizing/point_size.h"

namespace tfe {

constexpr std::uint8_t FRONT_EXISTING = 0x1;     // `vertex` was there before, too close to the point
constexpr std::uint8_t FRONT_VISITED = 0x2;      // scratch of the filter
constexpr std::uint8_t FRONT_IN_MESH = 0x4;      // `vertex` was inserted, or was the apex from the start
constexpr std::uint8_t FRONT_REJECTED = 0x8;     // the point lies where nothing may be inserted
constexpr std::uint8_t FRONT_PROPAGATED = 0x10;  // the face has produced its tetrahedron
constexpr std::uint8_t FRONT_HOST_SIZE = 0x20;   // the host had an opinion on the size at the point

struct tfe_front_face_t {
  Triangle face{};  // its normal points into the region to fill
  int other = 0;    // the done tetrahedron behind the face, 0 when it is not known
  int vertex = 0;   // stands for the point, once the filter has decided
  std::uint16_t age = 0;
  std::uint8_t other_face_index = 0;
  std::uint8_t state = 0;
  Vec3 point{};
  double size = 0;  // at the point, in an isotropic mesh; in an anisotropic one, the spacing of the thin sizes

  bool has(std::uint8_t any_of) const { return (state & any_of) != 0; }

  // Whether the point has still to become a vertex of the mesh.
  bool is_pending() const { return !has(FRONT_EXISTING | FRONT_IN_MESH); }
};

// A metric is several times the size of a face, so the metrics are kept apart, and only in an anisotropic mesh.
class Front {
 public:
  explicit Front(const tfe_mesh_t& mesh) : anisotropic_(mesh.params.is_anisotropic()) {}

  int count() const { return faces_.count(); }
  bool empty() const { return faces_.empty(); }
  tfe_front_face_t& operator[](int i) { return faces_[i]; }
  tfe_front_face_t* begin() { return faces_.begin(); }
  tfe_front_face_t* end() { return faces_.end(); }
  const tfe_front_face_t* begin() const { return faces_.begin(); }
  const tfe_front_face_t* end() const { return faces_.end(); }

  // Appends a face with the size at its point. After a failure the front can only be dropped.
  [[nodiscard]] int push(tfe_front_face_t face, const tfe_point_size_t& size) {
    face.size = anisotropic_ ? size.spacing : size.size;
    if (size.from_host) face.state |= FRONT_HOST_SIZE;
    if (anisotropic_) TFE_TRY(metrics_.push(size.metric));
    return faces_.push(face);
  }

  // Writes the size at the point of face i.
  void get_size(int i, tfe_point_size_t& size) const {
    size.from_host = faces_[i].has(FRONT_HOST_SIZE);
    if (anisotropic_) {
      size.spacing = faces_[i].size;
      size.metric = metrics_[i];
    } else {
      size.size = faces_[i].size;
    }
  }

  // Calls keep(face) for each face in order, and drops those for which it answers false.
  template <typename Keep>
  void keep_if(Keep&& keep) {
    int kept = 0;
    for (int i = 0; i < count(); ++i) {
      if (!keep(faces_[i])) continue;
      if (anisotropic_) metrics_[kept] = metrics_[i];
      faces_[kept++] = faces_[i];
    }
    faces_.truncate(kept);
    if (anisotropic_) metrics_.truncate(kept);
  }

  // Gives back the room of a front that has become much smaller: the mesh is at its largest when the front closes.
  [[nodiscard]] int trim() {
    constexpr int kSlack = 3;
    if (count() >= faces_.capacity() / kSlack) return kOk;
    TFE_TRY(metrics_.shrink_to_fit());
    return faces_.shrink_to_fit();
  }

 private:
  bool anisotropic_;
  List<tfe_front_face_t> faces_;
  List<tfe_metric_t> metrics_;
};

}  // namespace tfe

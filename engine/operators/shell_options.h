#pragma once

#include <cstdint>

namespace tfe {

// The largest ring that an edge removal can triangulate.
constexpr int kMaxRingSize = 11;

// The two low bits tell which triangulation a removal takes. With neither set it takes the best.
constexpr std::uint32_t SHELL_MODE_MASK = 0x3;
constexpr std::uint32_t SHELL_FIRST_ACCEPTABLE = 0x1;
constexpr std::uint32_t SHELL_RANDOM_ACCEPTABLE = 0x2;  // the first acceptable one from a random start

constexpr std::uint32_t SHELL_KEEP_SURFACE_EDGE = 0x4;
constexpr std::uint32_t SHELL_KEEP_SURFACE_TRIANGLE = 0x8;
constexpr std::uint32_t SHELL_KEEP_REQUIRED_EDGE = 0x10;  // one of the modified set
constexpr std::uint32_t SHELL_PROTECT_EDGES = 0x20;       // make no tetrahedron with an edge of the protected set
constexpr std::uint32_t SHELL_PROTECT_FACES = 0x40;       // or with one of its faces
constexpr std::uint32_t SHELL_SURFACE_SWAP_OK = 0x80;     // a surface edge is swapped or split with its triangles
constexpr std::uint32_t SHELL_COUNT_EDGES = 0x100;        // add no over-constrained edge
constexpr std::uint32_t SHELL_COUNT_FACES = 0x200;        // add no over-constrained tetrahedron
constexpr std::uint32_t SHELL_MAX_LENGTH = 0x400;
constexpr std::uint32_t SHELL_MIN_LENGTH = 0x800;

// Keeps the surface and the modified edges. Flips and removals keep the modified faces under any flags.
constexpr std::uint32_t SHELL_KEEP_CONSTRAINTS =
    SHELL_KEEP_SURFACE_EDGE | SHELL_KEEP_SURFACE_TRIANGLE | SHELL_KEEP_REQUIRED_EDGE;

// What a shell or face operator must respect. Volumes are six-fold, in the mesh's frame. A threshold of 0 is off.
struct tfe_shell_opts_t {
  double min_volume = 0;      // floor for a new tetrahedron, lowered to the smallest old volume
  double volume_factor = 0;   // relative floor, on the smallest old volume
  double min_quality = 0;     // floor for a new quality
  double quality_factor = 0;  // relative floor, on the worst old quality; without it a removal compares volumes
  double skip_quality = 0;    // leave a shell alone whose worst quality reaches it
  double surface_score = 0;   // prefer triangulations that reuse surface entities; from 1 on, also the least score
  int min_ring = 0;
  int max_ring = 0;
  std::uint32_t flags = 0;

  constexpr bool operator==(const tfe_shell_opts_t&) const = default;
  constexpr bool has(std::uint32_t any_of) const { return (flags & any_of) != 0; }
  constexpr bool takes_best() const { return !has(SHELL_MODE_MASK); }
  constexpr bool starts_at_random() const { return (flags & SHELL_MODE_MASK) == SHELL_RANDOM_ACCEPTABLE; }
};

}  // namespace tfe

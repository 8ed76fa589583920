// The options with which vertices are inserted. None lets a cavity swallow a vertex.
#pragma once

#include <array>

#include "operators/operation_options.h"

namespace tfe {

constexpr std::uint32_t kInsertKeepingVertices =
    TFE_INS_GATHER_TOUCHING | TFE_INS_KEEP_VERTICES | TFE_INS_KEEP_SURFACE_VERTICES | TFE_INS_KEEP_MODIFIED_VERTICES;
constexpr std::uint32_t kInsertKeepingFaces =
    kInsertKeepingVertices | TFE_INS_KEEP_MESH_TRIANGLES | TFE_INS_KEEP_MODIFIED_FACES;

// The smallest volume that these insertions ever accept.
constexpr double kLeastInsertionVolume = 1e-8;

// Options under which a cavity is repaired as far as it takes.
constexpr tfe_op_opts_t with_full_repair(std::uint32_t flags, double min_volume, double volume_factor = 0) {
  return {.flags = flags,
          .min_volume = min_volume,
          .volume_factor = volume_factor,
          .no_early_stop = kUnlimited,
          .max_removals = kUnlimited,
          .max_additions = kUnlimited};
}

// One row for each pass over the primary or the secondary armor.
constexpr std::array<tfe_op_opts_t, 3> tfe_armor_pass_table{
    with_full_repair(kInsertKeepingFaces, 0.01),
    with_full_repair(kInsertKeepingFaces, 1e-4),
    with_full_repair(kInsertKeepingFaces, kLeastInsertionVolume),
};

// For a vertex that gets one attempt.
constexpr tfe_op_opts_t tfe_single_insert_opts = with_full_repair(kInsertKeepingFaces, kLeastInsertionVolume);

}  // namespace tfe

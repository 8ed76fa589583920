// The sub-domain descriptions of a mesh. The input table holds them as they were read, keyed by input vertex ids; the
// working table is keyed by the mesh's own. Both stay dense, and a key matches up to rotation.
#pragma once

#include "kernel/mesh/mesh.h"

namespace tfe {

// Each appends a record and tells its id. In the table's map the key then names the new record. A failure adds nothing.
[[nodiscard]] int tfe_mesh_add_subdomain_description(tfe_mesh_t& mesh, const Triangle& key, int tag, int& id);
[[nodiscard]] int tfe_mesh_add_input_subdomain_description(tfe_mesh_t& mesh, const Triangle& key, int tag, int& id);

// The last record takes the id.
void tfe_mesh_delete_subdomain_description(tfe_mesh_t& mesh, int id);

// The record of that key; 0 when there is none or the table has no map.
int tfe_mesh_subdomain_description_of_face(const tfe_mesh_t& mesh, const Triangle& key);
int tfe_mesh_input_subdomain_description_of_face(const tfe_mesh_t& mesh, const Triangle& key);
int tfe_mesh_input_subdomain_description_of_reversed_face(const tfe_mesh_t& mesh, const Triangle& key);

// Each creates the table's map when it has none. A failure leaves it without.
[[nodiscard]] int tfe_mesh_build_subdomain_map(tfe_mesh_t& mesh);
[[nodiscard]] int tfe_mesh_build_input_subdomain_map(tfe_mesh_t& mesh);

// Each gives back the table's spare room, when it can.
void tfe_mesh_fit_subdomain_descriptions(tfe_mesh_t& mesh);
void tfe_mesh_fit_input_subdomain_descriptions(tfe_mesh_t& mesh);

// Moves the descriptions seeded on each side of a triangle to the same side of its replacement.
[[nodiscard]] int tfe_mesh_move_subdomain_description(tfe_mesh_t& mesh, int old_triangle, int new_triangle);

// Turns the whole input table into working records, then frees it and the map of input vertices. An input id that no
// vertex carries becomes 0.
[[nodiscard]] int tfe_mesh_translate_input_subdomains(tfe_mesh_t& mesh);

// Turns one input record into a working record, through mesh.input_vertex_map. The last input record takes its id.
[[nodiscard]] int tfe_mesh_translate_input_subdomain(tfe_mesh_t& mesh, int input_id, int& id);

// Each appends a copy of a record to the table of the same kind in another mesh.
[[nodiscard]] int tfe_mesh_copy_subdomain_description(const tfe_mesh_t& source, int id, tfe_mesh_t& target,
                                                      const Triangle& new_key);
[[nodiscard]] int tfe_mesh_copy_input_subdomain_description(const tfe_mesh_t& source, int id, tfe_mesh_t& target);

}  // namespace tfe

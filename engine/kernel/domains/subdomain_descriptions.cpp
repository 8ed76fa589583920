/*
 * Keeps two tables of subdomain descriptions, one in input vertex numbers and one in mesh vertex
 * numbers, and translates records from the first into the second. Each table is a list, whose
 * positions are the ids, with an optional map from a key to an id. All changes go through append
 * and remove, which keep list and map in step. Removal puts the last record in the gap, so an id
 * held elsewhere may then name another record.
 */
#include "kernel/domains/subdomain_descriptions.h"

#include "kernel/mesh/optional_arrays.h"

namespace tfe {
namespace {

int append(DescriptionTable& table, SubdomainDescription record, int& id) {
  id = 0;
  // Room is reserved first so that the push after the map entry cannot fail, and the map never
  // names a record that was not added. With 5 records the key is mapped to 6, which the push then
  // fills. A key that was there already now names the new record.
  TFE_TRY(table.records.reserve_more(1));
  if (table.by_key) TFE_TRY(table.by_key->set(record.key, table.records.count() + 1));
  table.records.push_reserved(record);
  id = table.records.count();
  return kOk;
}

int append(DescriptionTable& table, const SubdomainDescription& record) {
  int id = 0;
  return append(table, record, id);
}

// Of records that share a key the map names one, and stays on it while it is there.
void remove(DescriptionTable& table, int id) {
  if (table.by_key) {
    const Triangle& key = table.records[id].key;
    if (table.by_key->value_or(key, 0) == id) table.by_key->remove(key);
    // The last record is about to take over this id. When 2 of 6 is removed, a map entry that says
    // 6 must say 2; an entry for the same key that names another record is left alone.
    int* of_last = table.by_key->find(table.records.back().key);
    if (of_last != nullptr && *of_last == table.records.count()) *of_last = id;
  }
  table.records.swap_remove(id);
}

int find(const DescriptionTable& table, const Triangle& key) {
  // Without a map nothing is found, even if the record exists, so the map must be built before any
  // lookup.
  return table.by_key ? table.by_key->value_or(key, 0) : 0;
}

int build_map(DescriptionTable& table) {
  if (table.by_key) return kOk;
  tfe_triplemap_t map;
  // Of records with the same key the last one wins, as it does in append.
  for (int id = 1; id <= table.records.count(); ++id) TFE_TRY(map.set(table.records[id].key, id));
  table.by_key = std::move(map);
  return kOk;
}

void fit(DescriptionTable& table) {
  if (table.records.empty()) {
    table.records.release();
  } else {
    static_cast<void>(table.records.shrink_to_fit());  // spare room does no harm
  }
}

SubdomainDescription translated(const tfe_mesh_t& mesh, const SubdomainDescription& input) {
  SubdomainDescription record{.tag = input.tag, .input_index = input.input_index};
  if (!mesh.input_vertex_map) return record;
  // An input vertex without an entry becomes 0: if 10 maps to 3, 11 to 5 and 12 to nothing, the
  // key (10, 11, 12) becomes (3, 5, 0).
  for (int i = 0; i < 3; ++i) record.key[i] = mesh.input_vertex_map->value_or(input.key[i], 0);
  return record;
}

// `carrier` is 0 when the new key has no triangle to record.
int move_side(DescriptionTable& table, const Triangle& old_key, const Triangle& new_key, int carrier) {
  const int id = find(table, old_key);
  if (id == 0) return kOk;
  SubdomainDescription record = table.records[id];
  record.key = new_key;
  record.triangle = carrier;
  if (carrier == 0) record.orientation = 0;
  // Appended before the old record is removed, so a failure loses nothing. The record also keeps
  // its id: with 6 records, moving 2 appends 7, and the removal then puts 7 into place 2 and
  // corrects the map.
  TFE_TRY(append(table, record));
  remove(table, id);
  return kOk;
}

}  // namespace

int tfe_mesh_add_subdomain_description(tfe_mesh_t& mesh, const Triangle& key, int tag, int& id) {
  return append(mesh.descriptions, {.key = key, .tag = tag}, id);
}

int tfe_mesh_add_input_subdomain_description(tfe_mesh_t& mesh, const Triangle& key, int tag, int& id) {
  return append(mesh.input_descriptions, {.key = key, .tag = tag}, id);
}

void tfe_mesh_delete_subdomain_description(tfe_mesh_t& mesh, int id) { remove(mesh.descriptions, id); }

int tfe_mesh_subdomain_description_of_face(const tfe_mesh_t& mesh, const Triangle& key) {
  return find(mesh.descriptions, key);
}

int tfe_mesh_input_subdomain_description_of_face(const tfe_mesh_t& mesh, const Triangle& key) {
  return find(mesh.input_descriptions, key);
}

int tfe_mesh_input_subdomain_description_of_reversed_face(const tfe_mesh_t& mesh, const Triangle& key) {
  return find(mesh.input_descriptions, reversed(key));
}

int tfe_mesh_build_subdomain_map(tfe_mesh_t& mesh) { return build_map(mesh.descriptions); }

int tfe_mesh_build_input_subdomain_map(tfe_mesh_t& mesh) { return build_map(mesh.input_descriptions); }

void tfe_mesh_fit_subdomain_descriptions(tfe_mesh_t& mesh) { fit(mesh.descriptions); }

void tfe_mesh_fit_input_subdomain_descriptions(tfe_mesh_t& mesh) { fit(mesh.input_descriptions); }

// A triangle can have a description for each side, one under its key and one under the reversed
// key, and both are moved. Sides without a description are passed over.
int tfe_mesh_move_subdomain_description(tfe_mesh_t& mesh, int old_triangle, int new_triangle) {
  const Triangle old_key = mesh.triangles.vertices[old_triangle];
  const Triangle new_key = mesh.triangles.vertices[new_triangle];
  const int carrier = mesh.triangles.has(old_triangle, TriangleFlag::Generated) ? 0 : new_triangle;
  TFE_TRY(move_side(mesh.descriptions, old_key, new_key, carrier));
  return move_side(mesh.descriptions, reversed(old_key), reversed(new_key), carrier);
}

int tfe_mesh_translate_input_subdomains(tfe_mesh_t& mesh) {
  if (mesh.input_descriptions.records.empty()) return kOk;
  mesh.input_vertex_map.reset();
  TFE_TRY(tfe_mesh_build_input_vertex_map(mesh));
  for (const SubdomainDescription& input : mesh.input_descriptions.records) {
    TFE_TRY(append(mesh.descriptions, translated(mesh, input)));
  }
  mesh.input_vertex_map.reset();
  // Emptied only after every record has been translated.
  mesh.input_descriptions = {};
  return kOk;
}

// Uses the input vertex map as it stands and does not build it. Afterwards input_id may name what
// was the last input record, so a loop over the ids must look at it again.
int tfe_mesh_translate_input_subdomain(tfe_mesh_t& mesh, int input_id, int& id) {
  TFE_TRY(append(mesh.descriptions, translated(mesh, mesh.input_descriptions.records[input_id]), id));
  remove(mesh.input_descriptions, input_id);
  return kOk;
}

int tfe_mesh_copy_subdomain_description(const tfe_mesh_t& source, int id, tfe_mesh_t& target, const Triangle& new_key) {
  SubdomainDescription record = source.descriptions.records[id];
  // Only the key is replaced; the triangle number stays that of the source mesh.
  record.key = new_key;
  return append(target.descriptions, record);
}

int tfe_mesh_copy_input_subdomain_description(const tfe_mesh_t& source, int id, tfe_mesh_t& target) {
  return append(target.input_descriptions, source.input_descriptions.records[id]);
}

}  // namespace tfe

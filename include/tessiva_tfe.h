/* The volume mesher: fills a tagged boundary surface with tetrahedra.

     tessiva_tfe_session_t* session = tessiva_tfe_session_new(context);
     tessiva_tfe_session_set_input_mesh(session, surface);
     tessiva_tfe_session_set_param(session, "max_size", "0.1r");
     if (tessiva_tfe_session_compute_mesh(session) >= 0) tessiva_tfe_session_get_mesh(session, &volume);
     ...
     tessiva_tfe_session_delete(session);

   Contexts, meshes, size maps and messages are those of <tessiva/tessiva.h>. Unless it says otherwise, a function
   returns a TESSIVA_STATUS_ value, and TESSIVA_STATUS_ERROR for a null handle or a null pointer to a result. Indices
   count from 1. One thread at a time may use a session; different sessions may compute at once.

   The README lists the features that are not available. They can be asked for, and the call that would need them then
   sends an error that names the feature and fails. */
#ifndef TESSIVA_TFE_H
#define TESSIVA_TFE_H

#include <tessiva/tessiva.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessiva_tfe_session_t_ tessiva_tfe_session_t;
typedef struct tessiva_tfe_size_specification_t_ tessiva_tfe_size_specification_t;
typedef struct tessiva_tfe_domain_specification_t_ tessiva_tfe_domain_specification_t;
typedef struct tessiva_tfe_morphing_specification_t_ tessiva_tfe_morphing_specification_t;

/* Classes of the host's platform (vyr/mesh_interface.h, vyr/polyhedral.h), opaque to C. */
#ifdef __cplusplus
class VyrIMshMesh;
class VyrPolyBody;
#else
typedef struct VyrIMshMesh VyrIMshMesh;
typedef struct VyrPolyBody VyrPolyBody;
#endif

/* ---- Version ---------------------------------------------------------------------------------------------------- */

/* The texts are static. The ident text has three lines: version, description and build stamp. */
TESSIVA_API const char* tessiva_tfe_get_version_string(void);
TESSIVA_API const char* tessiva_tfe_get_version_ident_string(void);
TESSIVA_API int tessiva_tfe_get_version_major(void);
TESSIVA_API int tessiva_tfe_get_version_minor(void);
TESSIVA_API int tessiva_tfe_get_version_patch(void);

/* A marker by which a host can recognise the library. Returns 1. */
TESSIVA_API int KESTRAVO_ZPA2_INTERNAL_VyrMshTFE(void);

/* ---- Sessions --------------------------------------------------------------------------------------------------- */

/* A session with default parameters and the callbacks that the context has now; null for a null context or when memory
   runs out. The two differ in the label and the numbers of their messages (docs/messages.md).

   Deleting the context deletes its sessions, whose handles must then not be used, not even to delete them. */
TESSIVA_API tessiva_tfe_session_t* tessiva_tfe_session_new(tessiva_context_t* context);
TESSIVA_API tessiva_tfe_session_t* tessiva_duoflow_session_new(tessiva_context_t* context);

/* Frees the session with all its results. Does nothing for null. */
TESSIVA_API void tessiva_tfe_session_delete(tessiva_tfe_session_t* session);

/* The boundary surface to fill, or a tetrahedral mesh to remesh. It is borrowed, and read by each compute and update.
   It may be a result of this session, which then lives on for as long as it is the input. */
TESSIVA_API int tessiva_tfe_session_set_input_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh);

/* A closed surface around the input, from which wrapping starts. Borrowed. */
TESSIVA_API int tessiva_tfe_session_set_input_wrapped_surface_mesh(tessiva_tfe_session_t* session,
                                                                   tessiva_mesh_t* mesh);

/* Sets one of the parameters of docs/parameters.md for the next compute. Names and keywords are case-sensitive, and
   numbers are read the same way in every locale. An unknown name or a value that does not parse is an error. */
TESSIVA_API int tessiva_tfe_session_set_param(tessiva_tfe_session_t* session, const char* name, const char* value);

/* Takes the function and user data of a size map of one of the four TESSIVA_SIZEMAP_ types, in place of an earlier one
   of that type; null forgets all four. The data must stay valid, which for an in-memory map means the map itself. A
   vertex map is asked for the input's vertices by a compute, and for the result's by an update. The `metric` parameter
   decides whether sizes or metrics are used. Functions of a point may be called from several threads at once. */
TESSIVA_API int tessiva_tfe_session_set_sizemap(tessiva_tfe_session_t* session, const tessiva_sizemap_t* sizemap);

/* Both are borrowed, and must stay alive and unchanged until the session is deleted. Null means none. */
TESSIVA_API int tessiva_tfe_session_set_size_specification(tessiva_tfe_session_t* session,
                                                           const tessiva_tfe_size_specification_t* specification);
TESSIVA_API int tessiva_tfe_session_set_domain_specification(tessiva_tfe_session_t* session,
                                                             const tessiva_tfe_domain_specification_t* specification);

/* The session takes the specification over, deletes a different one that it had, and turns `morph` on. */
TESSIVA_API int tessiva_tfe_session_set_morphing_specification(tessiva_tfe_session_t* session,
                                                               tessiva_tfe_morphing_specification_t* specification);

/* A null callback restores that of the context. Both may be called on other threads than the caller's, and the message
   callback on several at once. The interrupt callback is polled once the input is read, and then once a second, so a
   short run may end without heeding it. */
TESSIVA_API int tessiva_tfe_session_set_message_callback(tessiva_tfe_session_t* session, tessiva_message_cb_t callback,
                                                         void* data);
TESSIVA_API int tessiva_tfe_session_set_interrupt_callback(tessiva_tfe_session_t* session,
                                                           tessiva_interrupt_cb_t callback, void* data);

/* Rates a tetrahedron in [-1, 1]: 1 is ideal, 0 flat, negative inverted. The points, the signed volume and the mean
   metric (null in an isotropic run) are NOT in input units but in the mesher's working frame: the input, shifted and
   scaled alike on all axes. Any other answer is reported and replaced by the built-in measure. It may be called from
   several threads at once. */
typedef double (*tessiva_tfe_tetrahedron_quality_cb_t)(const double* p1, const double* p2, const double* p3,
                                                       const double* p4, const double* metric, double volume,
                                                       void* data);

/* A null callback restores the built-in measure. */
TESSIVA_API int tessiva_tfe_session_set_tetrahedron_quality_callback(tessiva_tfe_session_t* session,
                                                                     tessiva_tfe_tetrahedron_quality_cb_t callback,
                                                                     void* data);

/* ---- Running ---------------------------------------------------------------------------------------------------- */

/* Releases the results of the last run and meshes the input. Returns 0 or 1 when there is a mesh, and a negative status
   otherwise: TESSIVA_STATUS_INTERRUPTED silently, the others after an error message.

   A session remembers its earlier computes:
   - Its count of errors is never reset: once a call has failed with a message, every success gives 1 in place of 0.
   - Progress is only reported above the highest value so far, so a later compute may report none.
   - Sizes derived from the input and the number of sub-domains, whether estimated or forced to 1, are written back
     into its parameters. Set them again before meshing another input. */
TESSIVA_API int tessiva_tfe_session_compute_mesh(tessiva_tfe_session_t* session);

/* Adapts or morphs the mesh of the last compute and replaces the results. An error unless that compute kept its run,
   which it does under `adaptation`, `morph`, `extract_vyrimshmesh` and `extract_polybody`. */
TESSIVA_API int tessiva_tfe_session_update_mesh(tessiva_tfe_session_t* session);

/* ---- Results ---------------------------------------------------------------------------------------------------- */

/* Results stay the session's, and live until its next compute or update. They are null when there is none. */

/* The volume mesh; none when `merge_subdomains` is off. Input vertices, edges and faces keep their numbers and tags.
   The tag of a tetrahedron is the number of its connected component, from 1, and not the tag of a seed or of a domain
   constraint; the sub-domain descriptions of the mesh carry the tags of the seeds. */
TESSIVA_API int tessiva_tfe_session_get_mesh(const tessiva_tfe_session_t* session, tessiva_mesh_t** mesh);

/* The size, or the metric in an anisotropic run, at each vertex of the volume mesh, in input units. */
TESSIVA_API int tessiva_tfe_session_get_sizemap(const tessiva_tfe_session_t* session, tessiva_sizemap_t** sizemap);

/* The signed and the absolute distance of each vertex to the input surface, for a run that measures them. */
TESSIVA_API int tessiva_tfe_session_get_distance_to_original_surface_sizemap(const tessiva_tfe_session_t* session,
                                                                             tessiva_sizemap_t** sizemap);
TESSIVA_API int tessiva_tfe_session_get_distance_to_original_surface_sizemap_abs(const tessiva_tfe_session_t* session,
                                                                                 tessiva_sizemap_t** sizemap);

/* A new mesh with the edges and faces of the volume mesh. Unlike the other results it belongs to the context. */
TESSIVA_API int tessiva_tfe_session_get_surface_mesh(const tessiva_tfe_session_t* session, tessiva_mesh_t** mesh);

/* The sub-domains of a parallel run, each in its own numbering. There are none unless `discard_subdomains` is off. An
   index out of range is an error, and gives 0 or null. */
TESSIVA_API int tessiva_tfe_session_get_subdomain_count(const tessiva_tfe_session_t* session, int* count);
TESSIVA_API int tessiva_tfe_session_get_subdomain_index(const tessiva_tfe_session_t* session, int subdomain,
                                                        int* index);
TESSIVA_API int tessiva_tfe_session_get_subdomain_mesh(const tessiva_tfe_session_t* session, int subdomain,
                                                       tessiva_mesh_t** mesh);
TESSIVA_API int tessiva_tfe_session_get_subdomain_sizemap(const tessiva_tfe_session_t* session, int subdomain,
                                                          tessiva_sizemap_t** sizemap);

/* The number that an entity of a sub-domain has in the whole mesh. */
TESSIVA_API int tessiva_tfe_session_get_subdomain_vertices_global_index_count(const tessiva_tfe_session_t* session,
                                                                              int subdomain, int* count);
TESSIVA_API int tessiva_tfe_session_get_subdomain_vertices_global_index(const tessiva_tfe_session_t* session,
                                                                        int subdomain, int vertex, int* index);
TESSIVA_API int tessiva_tfe_session_get_subdomain_edges_global_index_count(const tessiva_tfe_session_t* session,
                                                                           int subdomain, int* count);
TESSIVA_API int tessiva_tfe_session_get_subdomain_edges_global_index(const tessiva_tfe_session_t* session,
                                                                     int subdomain, int edge, int* index);
TESSIVA_API int tessiva_tfe_session_get_subdomain_triangles_global_index_count(const tessiva_tfe_session_t* session,
                                                                               int subdomain, int* count);
TESSIVA_API int tessiva_tfe_session_get_subdomain_triangles_global_index(const tessiva_tfe_session_t* session,
                                                                         int subdomain, int triangle, int* index);
TESSIVA_API int tessiva_tfe_session_get_subdomain_tetrahedra_global_index_count(const tessiva_tfe_session_t* session,
                                                                                int subdomain, int* count);
TESSIVA_API int tessiva_tfe_session_get_subdomain_tetrahedra_global_index(const tessiva_tfe_session_t* session,
                                                                          int subdomain, int tetrahedron, int* index);

/* The number of entities in the whole mesh. */
TESSIVA_API int tessiva_tfe_session_get_vertex_global_count(const tessiva_tfe_session_t* session, int* count);
TESSIVA_API int tessiva_tfe_session_get_edge_global_count(const tessiva_tfe_session_t* session, int* count);
TESSIVA_API int tessiva_tfe_session_get_triangle_global_count(const tessiva_tfe_session_t* session, int* count);
TESSIVA_API int tessiva_tfe_session_get_tetrahedron_global_count(const tessiva_tfe_session_t* session, int* count);

/* Hand a result back when done with it. This is optional, and only checks the arguments. */
TESSIVA_API int tessiva_tfe_session_regain_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh);
TESSIVA_API int tessiva_tfe_session_regain_sizemap(tessiva_tfe_session_t* session, tessiva_sizemap_t* sizemap);
TESSIVA_API int tessiva_tfe_session_regain_surface_mesh(tessiva_tfe_session_t* session, tessiva_mesh_t* mesh);
TESSIVA_API int tessiva_tfe_session_regain_subdomain_mesh(tessiva_tfe_session_t* session, int subdomain,
                                                          tessiva_mesh_t* mesh);
TESSIVA_API int tessiva_tfe_session_regain_subdomain_sizemap(tessiva_tfe_session_t* session, int subdomain,
                                                             tessiva_sizemap_t* sizemap);

/* New views of a kept run, for the caller to own: all of it, the domain constraint at a position, or one tag. A view is
   a VyrIMshMesh (vyr/mesh_interface.h) that reads the run's mesh in its own numbering, gaps included, and leaves out
   the exterior. Delete it with `delete`, and give each service it makes back with Release(). An update, a polyhedral
   body or a new compute changes the mesh under them: the services made before read as empty from then on, while the
   services that a view makes afterwards read the new state (none once the run is gone). Each returns -1 without a
   kept run, and TESSIVA_STATUS_NO_MEMORY when the view cannot be made. */
TESSIVA_API int tessiva_tfe_session_get_vyrimshmesh_all(tessiva_tfe_session_t* session, VyrIMshMesh** view);
TESSIVA_API int tessiva_tfe_session_get_vyrimshmesh_domain_constraint(tessiva_tfe_session_t* session,
                                                                      VyrIMshMesh** view, int constraint);
TESSIVA_API int tessiva_tfe_session_get_vyrimshmesh_edge(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag);
TESSIVA_API int tessiva_tfe_session_get_vyrimshmesh_face(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag);
TESSIVA_API int tessiva_tfe_session_get_vyrimshmesh_vertex(tessiva_tfe_session_t* session, VyrIMshMesh** view, int tag);

/* The implicit domains of a kept run as a new polyhedral body (vyr/polyhedral.h), null with status 0 when there are
   none. The caller gives the body back with Release(). `tag_map`, a VyrPolyCellTagMap or null, receives the surface
   tag of each face, and the tags of the edges and of the vertices at their ends. */
TESSIVA_API int tessiva_tfe_session_get_polybody(tessiva_tfe_session_t* session, VyrPolyBody** body, void* tag_map);

/* ---- Size specifications ---------------------------------------------------------------------------------------- */

/* An empty specification, which the caller deletes; null for a null context or when memory runs out. */
TESSIVA_API tessiva_tfe_size_specification_t* tessiva_tfe_size_specification_new(tessiva_context_t* context);
TESSIVA_API void tessiva_tfe_size_specification_delete(tessiva_tfe_size_specification_t* specification);

/* A side is +1 for the side that the normal of a face points to and -1 for the other. Any other side, like a bad
   element type or an element below 1, gives TESSIVA_STATUS_NO_MEMORY and adds nothing. */

/* Bounds the gradation and the sizes in the domain on one side of an input triangle. `domain` is not used. The
   tightest of several bounds holds. */
TESSIVA_API int tessiva_tfe_size_specification_add_growth_constraint_on_subdomain(
    tessiva_tfe_size_specification_t* specification, double gradation, double min_size, double max_size, int domain,
    int triangle, int side);

/* Boundary layers need the anisotropic metric. Heights are in input units, or with `relative` fractions of the longest
   edge of the boundary triangle. The end of a function's name tells where the layers grow:
     at_face            on both sides of the faces with a tag
     at_oriented_face   on one side of the faces with a tag
     at_domain          on the boundary of the domain constraint at this position of the domain specification
     at_legacy_domain   in the domain on one side of an input triangle; `domain` is not used
     on_face            on one side of one input face, of type TESSIVA_SEED_TRIANGLE or TESSIVA_SEED_QUADRANGLE */

/* Each layer is higher than the one before by the first increment up to layer `first_segment_layers`, and by the second
   beyond. `max_layers` is no limit unless it is positive. */
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int tag);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int tag, int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int domain_constraint);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int domain, int triangle,
    int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_increment,
    double second_increment, int first_segment_layers, int max_layers, int relative, int element_type, int element,
    int side);

/* The same, with ratios in place of increments. */
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int tag);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int tag, int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int domain_constraint);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int domain, int triangle, int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double first_height, double first_ratio, double second_ratio,
    int first_segment_layers, int max_layers, int relative, int element_type, int element, int side);

/* Layers of one height. */
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int tag);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int tag, int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int domain_constraint);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_legacy_domain(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int domain, int triangle,
    int side);
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, double height, int layers, int relative, int element_type,
    int element, int side);

/* Accepted, and adds nothing. */
TESSIVA_API int tessiva_tfe_size_specification_add_boundary_layer_null_constraint_on_face(
    tessiva_tfe_size_specification_t* specification, int element_type, int element, int side);

/* ---- Domain specifications -------------------------------------------------------------------------------------- */

/* An empty specification, which the caller deletes; null for a null context or when memory runs out. */
TESSIVA_API tessiva_tfe_domain_specification_t* tessiva_tfe_domain_specification_new(tessiva_context_t* context);
TESSIVA_API void tessiva_tfe_domain_specification_delete(tessiva_tfe_domain_specification_t* specification);

/* A constraint names a domain by `count` pairs of a surface tag and an orientation: +1 when the domain lies on the side
   that the normals point to, -1 when it lies behind. This is the opposite of a sub-domain description's sign.

   Adding the same pairs again, in any order, changes the kind and options of that constraint. With `keep` the domain
   survives `discard_unrelevant_domains`; `wrap` asks `resilient_insertion` to close it by wrapping. Every failure,
   such as no pair, a repeated pair or want of memory, gives TESSIVA_STATUS_ERROR and changes nothing. */
TESSIVA_API int tessiva_tfe_domain_specification_add_explicit_constraint(
    tessiva_tfe_domain_specification_t* specification, const int* tags, const int* orientations, int count, int keep,
    int wrap);
TESSIVA_API int tessiva_tfe_domain_specification_add_implicit_constraint(
    tessiva_tfe_domain_specification_t* specification, const int* tags, const int* orientations, int count, int keep,
    int wrap);
TESSIVA_API int tessiva_tfe_domain_specification_add_artificial_constraint(
    tessiva_tfe_domain_specification_t* specification, const int* tags, const int* orientations, int count, int keep);

/* Returns the position of the constraint with exactly these pairs, or 0. */
TESSIVA_API int tessiva_tfe_domain_specification_find_domain_constraint(
    const tessiva_tfe_domain_specification_t* specification, const int* tags, const int* orientations, int count);

/* ---- Morphing specifications ------------------------------------------------------------------------------------ */

/* An empty specification, which the caller deletes unless a session takes it over; null for a null context or when
   memory runs out. */
TESSIVA_API tessiva_tfe_morphing_specification_t* tessiva_tfe_morphing_specification_new(tessiva_context_t* context);
TESSIVA_API void tessiva_tfe_morphing_specification_delete(tessiva_tfe_morphing_specification_t* specification);

/* Forgets the targets before the next update. Tags, settings and what earlier passes learnt stay. */
TESSIVA_API void tessiva_tfe_morphing_specification_reset(tessiva_tfe_morphing_specification_t* specification);

/* Asks for a vertex to move to the point x, y, z. */
TESSIVA_API int tessiva_tfe_morphing_specification_set_target_coordinates_for_vertex(
    tessiva_tfe_morphing_specification_t* specification, int vertex, const double* xyz);

/* The tags of the edges of the crack front, and of the faces on the two sides of a seam crack. */
TESSIVA_API int tessiva_tfe_morphing_specification_add_crack_front_edges_tag(
    tessiva_tfe_morphing_specification_t* specification, int tag);
TESSIVA_API int tessiva_tfe_morphing_specification_add_seam_surf1_tag(
    tessiva_tfe_morphing_specification_t* specification, int tag);
TESSIVA_API int tessiva_tfe_morphing_specification_add_seam_surf2_tag(
    tessiva_tfe_morphing_specification_t* specification, int tag);

/* Return 1 when the front, or each of the two sides, has a tag; else 0, and -1 for null. */
TESSIVA_API int tessiva_tfe_morphing_specification_has_crack_front_edges_tags(
    const tessiva_tfe_morphing_specification_t* specification);
TESSIVA_API int tessiva_tfe_morphing_specification_has_seam_surf_tags(
    const tessiva_tfe_morphing_specification_t* specification);

/* The size at the front over the mean length of its edges (0.667 at first; at least 1e-6), the number of layers of that
   size (5) and the number of layers in which it blends into the rest (7). A value out of range is an error. */
TESSIVA_API int tessiva_tfe_morphing_specification_set_normalize_local_size(
    tessiva_tfe_morphing_specification_t* specification, double size);
TESSIVA_API int tessiva_tfe_morphing_specification_set_num_layers_local_size(
    tessiva_tfe_morphing_specification_t* specification, int layers);
TESSIVA_API int tessiva_tfe_morphing_specification_set_num_layers_size_transition(
    tessiva_tfe_morphing_specification_t* specification, int layers);

/* The same three, from the session's `seam_crack_normalized_density`, `seam_crack_num_local_layers` and
   `seam_crack_num_transition_layers`. */
TESSIVA_API int tessiva_tfe_morphing_spec_set_normalize_local_size_from_tfes(
    const tessiva_tfe_session_t* session, tessiva_tfe_morphing_specification_t* specification);
TESSIVA_API int tessiva_tfe_morphing_spec_set_num_layers_local_size_from_tfes(
    const tessiva_tfe_session_t* session, tessiva_tfe_morphing_specification_t* specification);
TESSIVA_API int tessiva_tfe_morphing_spec_set_num_layers_size_transition_from_tfes(
    const tessiva_tfe_session_t* session, tessiva_tfe_morphing_specification_t* specification);

#ifdef __cplusplus
}
#endif

#endif

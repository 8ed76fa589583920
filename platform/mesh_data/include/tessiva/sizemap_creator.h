/* A size-map creator gathers sizes wanted near simple shapes and makes a size map of a point from them. The size at a
   point is the least of the default size and, for each shape, its size plus (gradation - 1) times the distance from
   the point to the shape, which is 0 on and inside it. An anisotropic creator gives the metric of that size in every
   direction. */
#ifndef TESSIVA_SIZEMAP_CREATOR_H
#define TESSIVA_SIZEMAP_CREATOR_H

#include <tessiva/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tessiva_sizemap_creator_t_ tessiva_sizemap_creator_t;

enum { TESSIVA_SIZEMAP_CREATOR_ISOTROPIC = 1, TESSIVA_SIZEMAP_CREATOR_ANISOTROPIC = 2 };

/* A creator of a kind above over the box from box_min to box_max, attached to the context. Null for another kind, a
   box with a lower bound above its upper one, a null pointer or when memory runs out. */
TESSIVA_API tessiva_sizemap_creator_t* tessiva_sizemap_creator_new(tessiva_context_t* context, int kind,
                                                                   const double* box_min, const double* box_max);

/* Detaches and frees the creator. The size maps made from it stay valid. Does nothing for null. */
TESSIVA_API void tessiva_sizemap_creator_delete(tessiva_sizemap_creator_t* creator);

/* The size away from every shape, positive; without one, sizes only hold near the shapes. */
TESSIVA_API int tessiva_sizemap_creator_add_constraint_default(tessiva_sizemap_creator_t* creator, double size);

/* How fast sizes grow away from a shape, at least 1; 1.5 unless given. */
TESSIVA_API int tessiva_sizemap_creator_add_constraint_default_gradation(tessiva_sizemap_creator_t* creator,
                                                                         double gradation);

/* Shapes, each with a positive size. A radius may be 0; a cylinder needs two distinct ends. The eight corners of a
   hexahedron are those of its bottom face, then of its top face above them, in turn. */
TESSIVA_API int tessiva_sizemap_creator_add_constraint_on_sphere(tessiva_sizemap_creator_t* creator,
                                                                 const double* centre, double radius, double size);
TESSIVA_API int tessiva_sizemap_creator_add_constraint_on_cylinder(tessiva_sizemap_creator_t* creator, const double* a,
                                                                   const double* b, double radius, double size);
TESSIVA_API int tessiva_sizemap_creator_add_constraint_on_hexahedron(tessiva_sizemap_creator_t* creator,
                                                                     const double* c1, const double* c2,
                                                                     const double* c3, const double* c4,
                                                                     const double* c5, const double* c6,
                                                                     const double* c7, const double* c8, double size);

/* A new size map of type TESSIVA_SIZEMAP_ISO_POINT or TESSIVA_SIZEMAP_ANISO_POINT over a copy of the constraints given
   so far, which later ones do not change. The caller deletes it; it may be asked from several threads at once. Null
   when memory runs out. Where no constraint holds, it has no opinion. */
TESSIVA_API tessiva_sizemap_t* tessiva_sizemap_creator_generate_sizemap(const tessiva_sizemap_creator_t* creator);

#ifdef __cplusplus
}
#endif

#endif

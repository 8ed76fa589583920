/* The mesh-data library: the objects through which a host gives the mesher its input and reads the results. */
#ifndef TESSIVA_TESSIVA_H
#define TESSIVA_TESSIVA_H

#include <tessiva/allocator.h>
#include <tessiva/cad.h>
#include <tessiva/context.h>
#include <tessiva/high_order.h>
#include <tessiva/mesh.h>
#include <tessiva/message.h>
#include <tessiva/sizemap.h>
#include <tessiva/sizemap_creator.h>
#include <tessiva/tag_system.h>
#include <tessiva/types.h>
#include <tessiva/version.h>

#endif

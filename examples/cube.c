/* The shortest way through the interface: fills a unit cube with tetrahedra and reads them back. */
#include <stdio.h>
#include <tessiva/tessiva.h>
#include <tessiva_tfe.h>

/* Listed around the bottom square and then the top one, so corner i + 4 lies directly above corner
   i. */
static const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

/* Two for each side. Vertices count from 1. */
static const int triangles[12][3] = {{1, 3, 2}, {1, 4, 3}, {5, 6, 7}, {5, 7, 8}, {1, 2, 6}, {1, 6, 5},
                                     {2, 3, 7}, {2, 7, 6}, {3, 4, 8}, {3, 8, 7}, {4, 1, 5}, {4, 5, 8}};

/* `stream` is the pointer registered with the callback, here stderr. The text starts empty so that
   fputs has a valid string even if no description is set. */
static int print_message(tessiva_message_t* message, void* stream) {
  const char* text = "";
  tessiva_message_get_description(message, &text);
  fputs(text, stream);
  return TESSIVA_STATUS_OK;
}

/* Returns 0 when every call succeeded. */
static int build_cube(tessiva_mesh_t* cube) {
  /* The counts are set first, as the loops below fill slots 1 to 8 and 1 to 12. Later failures are
     gathered with |=, so one bad call doesn't stop the rest. */
  int failed = tessiva_mesh_set_vertex_count(cube, 8) || tessiva_mesh_set_triangle_count(cube, 12);
  for (int i = 0; i < 8; ++i) failed |= tessiva_mesh_set_vertex_coordinates(cube, i + 1, corners[i]);
  for (int i = 0; i < 12; ++i) {
    /* Consecutive triangles share a side: i = 0 and 1 give tag 1, i = 10 and 11 give tag 6. */
    const int side = i / 2 + 1;
    failed |= tessiva_mesh_set_triangle_vertices(cube, i + 1, triangles[i]);
    failed |= tessiva_mesh_set_triangle_tag(cube, i + 1, &side);
  }
  return failed;
}

/* Signed by the order of the corners: (0,0,0), (1,0,0), (0,1,0), (0,0,1) gives +1/6, and swapping
   two corners gives -1/6. */
static double volume_of(const tessiva_mesh_t* mesh, int tetrahedron) {
  int vertices[4];
  double p[4][3];
  tessiva_mesh_get_tetrahedron_vertices(mesh, tetrahedron, vertices);
  for (int i = 0; i < 4; ++i) tessiva_mesh_get_vertex_coordinates(mesh, vertices[i], p[i]);
  double determinant = 0;
  for (int x = 0; x < 3; ++x) {
    /* Stepping the axes cyclically gives each cofactor its right sign, with no alternating minus:
       x = 1 takes y = 2 and z = 0. */
    const int y = (x + 1) % 3, z = (x + 2) % 3;
    determinant +=
        (p[1][x] - p[0][x]) * ((p[2][y] - p[0][y]) * (p[3][z] - p[0][z]) - (p[2][z] - p[0][z]) * (p[3][y] - p[0][y]));
  }
  return determinant / 6;
}

int main(void) {
  tessiva_context_t* context = tessiva_context_new();
  tessiva_context_set_message_callback(context, print_message, stderr);
  tessiva_tfe_session_t* session = tessiva_tfe_session_new(context);
  tessiva_mesh_t* cube = tessiva_mesh_new_in_memory(context);
  tessiva_mesh_t* mesh = NULL; /* stays the session's */

  /* A compute gives 0, or 1 when the session reported an error before: both leave a mesh. */
  const int failed = build_cube(cube) || tessiva_tfe_session_set_input_mesh(session, cube) ||
                     tessiva_tfe_session_set_param(session, "max_size", "0.25") ||
                     tessiva_tfe_session_compute_mesh(session) < 0 || tessiva_tfe_session_get_mesh(session, &mesh);
  if (!failed) {
    int count = 0;
    double volume = 0;
    tessiva_mesh_get_tetrahedron_count(mesh, &count);
    /* The tetrahedra fill the unit cube, so the sum should come to 1 up to rounding. */
    for (int i = 1; i <= count; ++i) volume += volume_of(mesh, i);
    printf("%d tetrahedra of total volume %.9f\n", count, volume);
  }

  /* The mesh belongs to the session, so it is read before this point; the session goes before the
     context it was made from. */
  tessiva_tfe_session_delete(session);
  tessiva_context_delete(context); /* and the cube with it */
  return failed;
}

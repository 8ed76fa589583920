/*
 * Turns a mesh into legacy VTK text through one table that describes each kind of cell: its VTK
 * type, its corners and the mesh getters to call. The header, points, cells and point sizes go out
 * in that order through a buffer that formats the numbers. Cells, types and tags are separate
 * lists matched by position, so all three walk the table in the same order. Write errors are not
 * checked along the way: they stay in the stream's state until the file is closed, and only then
 * does the caller learn of them.
 */
#include "vtk_writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// Sizes both the order table and the vertex buffer in write_cells, so a kind with more corners
// needs a larger value here.
constexpr int kMaxCorners = 8;

struct CellKind {
  int vtk_type;
  int corners;
  int (*get_count)(const tessiva_mesh_t*, int*);
  int (*get_vertices)(const tessiva_mesh_t*, int, int*);
  int (*get_tag)(const tessiva_mesh_t*, int, int*);
  // Entry i is the mesh corner that goes to place i in VTK. Entries beyond the number of corners
  // are not read.
  std::array<int, kMaxCorners> order{0, 1, 2, 3, 4, 5, 6, 7};
};

// In VTK the triangles of a prism turn the other way.
constexpr CellKind kCellKinds[] = {
    {10, 4, tessiva_mesh_get_tetrahedron_count, tessiva_mesh_get_tetrahedron_vertices,
     tessiva_mesh_get_tetrahedron_tag},
    {14, 5, tessiva_mesh_get_pyramid_count, tessiva_mesh_get_pyramid_vertices, tessiva_mesh_get_pyramid_tag},
    {13,
     6,
     tessiva_mesh_get_prism_count,
     tessiva_mesh_get_prism_vertices,
     tessiva_mesh_get_prism_tag,
     {0, 2, 1, 3, 5, 4}},
    {12, 8, tessiva_mesh_get_hexahedron_count, tessiva_mesh_get_hexahedron_vertices, tessiva_mesh_get_hexahedron_tag},
    {5, 3, tessiva_mesh_get_triangle_count, tessiva_mesh_get_triangle_vertices, tessiva_mesh_get_triangle_tag},
    {9, 4, tessiva_mesh_get_quadrangle_count, tessiva_mesh_get_quadrangle_vertices, tessiva_mesh_get_quadrangle_tag},
};

// Buffered text output, several times as fast as a stream's own formatting.
class Output {
 public:
  explicit Output(std::ostream& stream) : stream_(stream), buffer_(kBufferSize) {}
  // Sends out the last part of the buffer, so the stream must outlive this object.
  ~Output() { flush(); }

  Output& operator<<(char c) {
    *room() = c;
    ++used_;
    return *this;
  }

  Output& operator<<(const char* text) {
    // Goes character by character because room() guarantees space for one number only, while a
    // text may be longer.
    for (char c : std::string_view(text)) *this << c;
    return *this;
  }

  template <class Number>
  Output& operator<<(Number number) {
    char* const first = room();
    // std::to_chars writes the shortest text that reads back to the same value, whatever the
    // locale. A double needs at most 24 characters, so 32 are enough.
    used_ += std::to_chars(first, first + kLongestNumber, number).ptr - first;
    return *this;
  }

 private:
  static constexpr std::streamsize kBufferSize = 1 << 20;
  static constexpr std::streamsize kLongestNumber = 32;

  // Returns a place with at least kLongestNumber characters free, flushing first if needed.
  char* room() {
    if (used_ + kLongestNumber > kBufferSize) flush();
    return buffer_.data() + used_;
  }

  void flush() {
    stream_.write(buffer_.data(), used_);
    used_ = 0;
  }

  std::ostream& stream_;
  std::vector<char> buffer_;
  std::streamsize used_ = 0;
};

int count_of(const tessiva_mesh_t* mesh, int (*get_count)(const tessiva_mesh_t*, int*)) {
  int count = 0;
  get_count(mesh, &count);
  return count;
}

// Mesh indices start at 1.
void for_each_cell(const tessiva_mesh_t* mesh, auto visit) {
  for (const CellKind& kind : kCellKinds) {
    const int count = count_of(mesh, kind.get_count);
    for (int index = 1; index <= count; ++index) visit(kind, index);
  }
}

void write_points(Output& out, const tessiva_mesh_t* mesh) {
  const int count = count_of(mesh, tessiva_mesh_get_vertex_count);
  out << "POINTS " << count << " double\n";
  for (int vertex = 1; vertex <= count; ++vertex) {
    std::array<double, 3> point{};
    tessiva_mesh_get_vertex_coordinates(mesh, vertex, point.data());
    out << point[0] << ' ' << point[1] << ' ' << point[2] << '\n';
  }
}

void write_cells(Output& out, const tessiva_mesh_t* mesh) {
  // The second number counts every integer in the list, including the corner count that leads each
  // line: a tetrahedron and a prism give 5 + 7 = 12. It needs 64 bits, since 300 million hexahedra
  // already make 2.7 billion.
  std::int64_t cells = 0, numbers = 0;
  for (const CellKind& kind : kCellKinds) {
    const std::int64_t count = count_of(mesh, kind.get_count);
    cells += count;
    numbers += count * (1 + kind.corners);
  }

  out << "CELLS " << cells << ' ' << numbers << '\n';
  for_each_cell(mesh, [&](const CellKind& kind, int index) {
    std::array<int, kMaxCorners> vertices{};
    kind.get_vertices(mesh, index, vertices.data());
    out << kind.corners;
    // VTK counts points from 0. A prism with mesh vertices 11 to 16 is written as 10 12 11 13 15
    // 14.
    for (int corner = 0; corner < kind.corners; ++corner) out << ' ' << vertices[kind.order[corner]] - 1;
    out << '\n';
  });

  out << "CELL_TYPES " << cells << '\n';
  for_each_cell(mesh, [&](const CellKind& kind, int) { out << kind.vtk_type << '\n'; });

  out << "CELL_DATA " << cells << "\nSCALARS tag int 1\nLOOKUP_TABLE default\n";
  for_each_cell(mesh, [&](const CellKind& kind, int index) {
    int tag = 0;
    kind.get_tag(mesh, index, &tag);
    out << tag << '\n';
  });
}

void write_sizes(Output& out, const tessiva_mesh_t* mesh, const tessiva_sizemap_t* sizemap) {
  int type = 0;
  // Without one size per vertex the section is left out, and the file is still complete.
  if (tessiva_sizemap_get_type(sizemap, &type) != TESSIVA_STATUS_OK || type != TESSIVA_SIZEMAP_ISO_MESH_VERTEX) return;
  const int count = count_of(mesh, tessiva_mesh_get_vertex_count);
  out << "POINT_DATA " << count << "\nSCALARS size double 1\nLOOKUP_TABLE default\n";
  for (int vertex = 1; vertex <= count; ++vertex) {
    double size = 0;
    tessiva_sizemap_iso_mesh_vertex_get_size(sizemap, vertex, &size);
    out << size << '\n';
  }
}

void write_grid(std::ostream& stream, const tessiva_mesh_t* mesh, const tessiva_sizemap_t* sizemap) {
  Output out(stream);
  out << "# vtk DataFile Version 3.0\nVolume mesh\nASCII\nDATASET UNSTRUCTURED_GRID\n";
  write_points(out, mesh);
  write_cells(out, mesh);
  write_sizes(out, mesh, sizemap);
}

}  // namespace

void write_vtk(const std::string& path, const tessiva_mesh_t* mesh, const tessiva_sizemap_t* sizemap) {
  std::ofstream file(path, std::ios::binary);
  if (file) {
    write_grid(file, mesh, sizemap);
    // Closed before the check because a full disk may show only when the last data is flushed.
    file.close();
    if (file) return;
    // Only a regular file is removed, so a device given as the path is left alone.
    if (std::filesystem::is_regular_file(path)) std::filesystem::remove(path);
  }
  throw std::runtime_error(path + ": cannot be written");
}

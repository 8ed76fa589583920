#include "obj_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

struct Face {
  std::array<int, 4> vertices;
  int tag;
};

struct Surface {
  std::vector<std::array<double, 3>> points;
  std::vector<Face> triangles;
  std::vector<Face> quadrangles;
  int current_tag = 0;
};

// Takes the first word off a line; empty at its end or at a comment.
std::string_view next_word(std::string_view& line) {
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  const auto first = std::find_if_not(line.begin(), line.end(), is_blank);
  const auto last = std::find_if(first, line.end(), [&](char c) { return is_blank(c) || c == '#'; });
  line = {last, line.end()};
  return {first, last};
}

template <class T>
std::optional<T> parse(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  T value{};
  const char* const end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

void read_point(std::string_view line, Surface& surface) {
  for (double& coordinate : surface.points.emplace_back()) {
    const auto value = parse<double>(next_word(line));
    if (!value || !std::isfinite(*value)) throw std::runtime_error("a vertex needs three finite coordinates");
    coordinate = *value;
  }
}

// The word is "i", "i/t", "i//n" or "i/t/n". A negative index counts back from the latest vertex.
int read_index(std::string_view word, int vertex_count) {
  const int index = parse<int>(word.substr(0, word.find('/'))).value_or(0);
  const int vertex = index < 0 ? vertex_count + 1 + index : index;
  if (vertex < 1 || vertex > vertex_count) throw std::runtime_error("there is no vertex " + std::string(word));
  return vertex;
}

void read_face(std::string_view line, Surface& surface) {
  Face face{.tag = surface.current_tag};
  std::size_t count = 0;
  std::string_view word = next_word(line);
  for (; !word.empty() && count < face.vertices.size(); word = next_word(line)) {
    face.vertices[count++] = read_index(word, static_cast<int>(surface.points.size()));
  }
  if (count < 3 || !word.empty()) throw std::runtime_error("a face needs three or four vertices");
  (count == 3 ? surface.triangles : surface.quadrangles).push_back(face);
}

void read_line(std::string_view line, Surface& surface) {
  constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::string_view keyword = next_word(line);
  if (keyword == "v") read_point(line, surface);
  if (keyword == "f") read_face(line, surface);
  if (keyword == "g") surface.current_tag = parse<int>(next_word(line)).value_or(0);
}

Surface read_surface(const std::string& path) {
  std::ifstream file(path);
  Surface surface;
  std::string line;
  for (long number = 1; std::getline(file, line); ++number) {
    try {
      read_line(line, surface);
    } catch (const std::runtime_error& error) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": " + error.what());
    }
  }
  if (!file.eof()) throw std::runtime_error(path + ": cannot be read");
  return surface;
}

// With indices in range, a setter can only run out of memory.
void check(int status) {
  if (status != TESSIVA_STATUS_OK) throw std::bad_alloc();
}

void store_faces(const std::vector<Face>& faces, tessiva_mesh_t* mesh, auto set_count, auto set_vertices,
                 auto set_tag) {
  check(set_count(mesh, static_cast<int>(faces.size())));
  for (int index = 0; const Face& face : faces) {
    check(set_vertices(mesh, ++index, face.vertices.data()));
    check(set_tag(mesh, index, &face.tag));
  }
}

}  // namespace

void read_obj(const std::string& path, tessiva_mesh_t* mesh) {
  const Surface surface = read_surface(path);
  check(tessiva_mesh_set_vertex_count(mesh, static_cast<int>(surface.points.size())));
  for (int index = 0; const auto& point : surface.points) {
    check(tessiva_mesh_set_vertex_coordinates(mesh, ++index, point.data()));
  }
  store_faces(surface.triangles, mesh, tessiva_mesh_set_triangle_count, tessiva_mesh_set_triangle_vertices,
              tessiva_mesh_set_triangle_tag);
  store_faces(surface.quadrangles, mesh, tessiva_mesh_set_quadrangle_count, tessiva_mesh_set_quadrangle_vertices,
              tessiva_mesh_set_quadrangle_tag);
}

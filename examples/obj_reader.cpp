#include "obj_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

struct Face {
  std::array<int, 4> vertices;
  int group;  // a place in the surface's groups
};

// "g N" is the group of tag N; "g NAME" a group whose tag is given once the whole file is read.
struct Group {
  std::string name;  // empty for a numbered group
  int tag = 0;
};

struct Surface {
  std::vector<std::array<double, 3>> points;
  std::vector<Face> triangles;
  std::vector<Face> quadrangles;
  std::vector<Group> groups{Group{}};  // the faces before the first "g" line have tag 0
  int current_group = 0;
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
  Face face{.group = surface.current_group};
  std::size_t count = 0;
  std::string_view word = next_word(line);
  for (; !word.empty() && count < face.vertices.size(); word = next_word(line)) {
    face.vertices[count++] = read_index(word, static_cast<int>(surface.points.size()));
  }
  if (count < 3 || !word.empty()) throw std::runtime_error("a face needs three or four vertices");
  (count == 3 ? surface.triangles : surface.quadrangles).push_back(face);
}

// "g" alone starts the group of tag 0. A name seen before goes back to its group.
int find_or_add_group(std::string_view word, Surface& surface) {
  const std::optional<int> number = word.empty() ? 0 : parse<int>(word);
  const Group group = number ? Group{.tag = *number} : Group{.name = std::string(word)};
  const auto same = [&](const Group& known) { return known.name == group.name && known.tag == group.tag; };
  const auto known = std::ranges::find_if(surface.groups, same);
  if (known != surface.groups.end()) return static_cast<int>(known - surface.groups.begin());
  surface.groups.push_back(group);
  return static_cast<int>(surface.groups.size()) - 1;
}

// Named groups take, in order of appearance, the smallest positive tags that no numbered group has.
std::vector<NamedGroup> number_named_groups(Surface& surface) {
  std::set<int> taken;
  for (const Group& group : surface.groups) {
    if (group.name.empty()) taken.insert(group.tag);
  }
  std::vector<NamedGroup> named;
  int next = 1;
  for (Group& group : surface.groups) {
    if (group.name.empty()) continue;
    while (taken.contains(next)) ++next;
    group.tag = next++;
    named.push_back({.tag = group.tag, .name = group.name});
  }
  return named;
}

void read_line(std::string_view line, Surface& surface) {
  constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::string_view keyword = next_word(line);
  if (keyword == "v") read_point(line, surface);
  if (keyword == "f") read_face(line, surface);
  if (keyword == "g") surface.current_group = find_or_add_group(next_word(line), surface);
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

void store_faces(const std::vector<Face>& faces, const std::vector<Group>& groups, tessiva_mesh_t* mesh, auto set_count,
                 auto set_vertices, auto set_tag) {
  check(set_count(mesh, static_cast<int>(faces.size())));
  for (int index = 0; const Face& face : faces) {
    check(set_vertices(mesh, ++index, face.vertices.data()));
    check(set_tag(mesh, index, &groups[face.group].tag));
  }
}

}  // namespace

std::vector<NamedGroup> read_obj(const std::string& path, tessiva_mesh_t* mesh) {
  Surface surface = read_surface(path);
  std::vector<NamedGroup> named = number_named_groups(surface);
  check(tessiva_mesh_set_vertex_count(mesh, static_cast<int>(surface.points.size())));
  for (int index = 0; const auto& point : surface.points) {
    check(tessiva_mesh_set_vertex_coordinates(mesh, ++index, point.data()));
  }
  store_faces(surface.triangles, surface.groups, mesh, tessiva_mesh_set_triangle_count,
              tessiva_mesh_set_triangle_vertices, tessiva_mesh_set_triangle_tag);
  store_faces(surface.quadrangles, surface.groups, mesh, tessiva_mesh_set_quadrangle_count,
              tessiva_mesh_set_quadrangle_vertices, tessiva_mesh_set_quadrangle_tag);
  return named;
}

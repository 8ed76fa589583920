/*
 * Turns the text of a layer or domain argument into a struct, and the struct into calls on the
 * mesher's specifications. Parsing cuts the text at colons, then at equals signs, commas and
 * slashes, and checks how the fields fit together only after the last one, so they may come in any
 * order. Sides stay symbolic while parsing, because "in" and "out" have no sign until outward_side
 * has measured the surface; the add functions resolve them. Bad text and refusals by the mesher
 * both end in std::runtime_error.
 */
#include "constraint_arguments.h"

#include <charconv>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "mesh_measures.h"

namespace {

// Keeps empty pieces, so "a::b" gives "a", "" and "b", and an empty text gives one empty piece:
// the result is never empty, which lets fields() take front() unchecked. The pieces are views into
// the text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    // For the last piece `end` is npos; the count is then huge and substr cuts it to the rest of
    // the text.
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// For a fault within one field; require() is for rules that span several. The views are copied
// into the message, so the exception doesn't depend on the argument text.
[[noreturn]] void refuse(std::string_view field, std::string_view why) {
  throw std::runtime_error("bad field '" + std::string(field) + "': " + std::string(why));
}

void require(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error(what);
}

// Takes the text only if from_chars succeeds and stops exactly at its end: "5x", an empty text,
// "1.5" for an int and a value out of range are all refused. So is a leading plus, which is why
// side() compares "+1" as text.
template <class Number>
Number number(std::string_view field, std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) refuse(field, "not a number");
  return value;
}

// Never returns 0, so 0 in a TaggedSide can stand for "no side given".
int side(std::string_view field, std::string_view text) {
  if (text == "in") return kSideIn;
  if (text == "out") return kSideOut;
  if (text == "+1" || text == "1") return 1;
  if (text == "-1") return -1;
  refuse(field, "a side is in, out, +1 or -1");
}

// "3,4/in,5/-1": tags, each with its own side or the side given by side=, which may come later.
std::vector<TaggedSide> faces(std::string_view field, std::string_view list) {
  std::vector<TaggedSide> faces;
  for (const std::string_view item : split(list, ',')) {
    const std::size_t slash = item.find('/');
    // An empty item, as in "3,," or a bare tags=, fails in number(), so a list that gets through
    // has at least one tag.
    faces.push_back({.tag = number<int>(field, item.substr(0, slash)),
                     .side = slash == std::string_view::npos ? 0 : side(field, item.substr(slash + 1))});
  }
  return faces;
}

// Runs after all fields are read, since side= may follow tags=. With "3/in,4" and side=out, face 3
// keeps "in" and face 4 becomes "out".
void give_default_side(std::vector<TaggedSide>& faces, int default_side) {
  for (TaggedSide& face : faces) {
    if (face.side == 0) face.side = default_side;
  }
}

// With outward -1, "in" becomes +1 and "out" becomes -1. Explicit +1 and -1, and 0 for both sides,
// pass through unchanged.
int resolve(int side, int outward) {
  if (side == kSideIn) return -outward;
  if (side == kSideOut) return outward;
  return side;
}

// One field as views into the argument text; `text` is kept whole for error messages.
struct Field {
  std::string_view text;
  std::string_view key;
  std::string_view value;  // empty for a bare flag word
};

// The kind before the first colon, and the fields after it.
std::vector<Field> fields(const std::string& text, std::string_view& kind) {
  std::vector<std::string_view> pieces = split(text, ':');
  kind = pieces.front();
  std::vector<Field> fields;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // Only the first equals sign separates, so any later one stays in the value.
    const std::size_t equals = pieces[i].find('=');
    if (equals == std::string_view::npos) {
      fields.push_back({pieces[i], pieces[i], {}});
    } else {
      fields.push_back({pieces[i], pieces[i].substr(0, equals), pieces[i].substr(equals + 1)});
    }
  }
  return fields;
}

}  // namespace

// Reads the law first, as it decides which growth keys are allowed, then the fields, then the
// checks and defaults that need all of them. A key given twice keeps its last value.
LayerArgument parse_layer_argument(const std::string& text) {
  std::string_view law;
  const std::vector<Field> given = fields(text, law);
  LayerArgument layers;
  if (law == "uniform") {
    layers.law = LayerArgument::Law::Uniform;
  } else if (law == "arithmetic") {
    layers.law = LayerArgument::Law::Arithmetic;
  } else if (law == "geometric") {
    layers.law = LayerArgument::Law::Geometric;
  } else {
    refuse(law, "the law is uniform, arithmetic or geometric");
  }
  const bool grows = layers.law != LayerArgument::Law::Uniform;
  // Serves both as the key to look for and as the name in the error message. The uniform law gets
  // a name too, but `grows` keeps it from being used.
  const char* growth = layers.law == LayerArgument::Law::Geometric ? "ratio" : "increment";
  int default_side = 0;
  bool has_growth = false, has_second = false;
  for (const Field& field : given) {
    if (field.key == "height") {
      layers.height = number<double>(field.text, field.value);
    } else if (field.key == "count") {
      layers.count = number<int>(field.text, field.value);
    } else if (grows && field.key == growth) {
      layers.growth = number<double>(field.text, field.value);
      // A flag rather than a test of the value, so that a growth of 0 still counts as given.
      has_growth = true;
    } else if (grows && field.key == std::string("second_") + growth) {
      layers.second_growth = number<double>(field.text, field.value);
      has_second = true;
    } else if (grows && field.key == "segment") {
      // Only the growing laws have segments; under the uniform law this key falls through to the
      // refusal below.
      layers.segment = number<int>(field.text, field.value);
    } else if (field.key == "relative" && field.value.empty()) {
      layers.relative = true;
    } else if (field.key == "tags") {
      layers.faces = faces(field.text, field.value);
    } else if (field.key == "side") {
      default_side = side(field.text, field.value);
    } else if (field.key == "domain") {
      layers.domain = number<int>(field.text, field.value);
    } else {
      refuse(field.text, "unknown for this law");
    }
  }
  // Written as a condition that must hold, so a height that is not a number fails it too.
  require(layers.height > 0, "needs height=H above 0");
  require(layers.count >= 1, "needs count=N of at least 1");
  require(!grows || has_growth, std::string("needs ") + growth + "=");
  // Domain positions count from 1, so 0 means that none was given.
  require(!layers.faces.empty() || layers.domain != 0, "needs tags=... or domain=K");
  require(layers.faces.empty() || layers.domain == 0, "takes tags=... or domain=K, not both");
  require(layers.domain == 0 || default_side == 0, "a domain has no side");
  give_default_side(layers.faces, default_side);
  // Without a second growth the first one carries on, and without a segment the first covers every
  // layer: count=5 gives segment 5.
  if (!has_second) layers.second_growth = layers.growth;
  if (layers.segment == 0) layers.segment = layers.count;
  return layers;
}

// Unlike a layer, a domain must end up with a side for every tag, from the tag itself or from
// side=.
DomainArgument parse_domain_argument(const std::string& text) {
  std::string_view kind;
  const std::vector<Field> given = fields(text, kind);
  DomainArgument domain;
  if (kind == "explicit") {
    domain.kind = DomainArgument::Kind::Explicit;
  } else if (kind == "implicit") {
    domain.kind = DomainArgument::Kind::Implicit;
  } else if (kind == "artificial") {
    domain.kind = DomainArgument::Kind::Artificial;
  } else {
    refuse(kind, "the kind is explicit, implicit or artificial");
  }
  int default_side = 0;
  for (const Field& field : given) {
    if (field.key == "tags") {
      domain.faces = faces(field.text, field.value);
    } else if (field.key == "side") {
      default_side = side(field.text, field.value);
    } else if (field.key == "keep" && field.value.empty()) {
      domain.keep = true;
    } else if (field.key == "wrap" && field.value.empty() && domain.kind != DomainArgument::Kind::Artificial) {
      domain.wrap = true;
    } else {
      refuse(field.text, "unknown for this kind");
    }
  }
  require(!domain.faces.empty(), "needs tags=...");
  give_default_side(domain.faces, default_side);
  // Checked after the default is applied: "tags=1/in,2" passes only if side= is given as well.
  for (const TaggedSide& face : domain.faces) {
    require(face.side != 0, "every tag needs a side: tags=T/SIDE or side=SIDE");
  }
  return domain;
}

// Relies on enclosed_volume being signed; a volume of exactly 0 counts as outward.
int outward_side(const tessiva_mesh_t* surface) { return enclosed_volume(surface) >= 0 ? 1 : -1; }

// Makes one mesher call for the domain, if there is one, and one for each face. A refusal throws
// at once, and constraints added before it are not taken back.
void add_layer_constraint(tessiva_tfe_size_specification_t* sizes, const LayerArgument& layers, int outward) {
  using Law = LayerArgument::Law;
  const LayerArgument& l = layers;
  // Picks the call by law and by target: a domain, a face on both sides (side 0), or one side of a
  // face. `side` is ignored for a domain.
  const auto add = [&](int tag, int side, bool at_domain) -> int {
    const int relative = l.relative ? 1 : 0;
    switch (l.law) {
      case Law::Uniform:
        if (at_domain)
          return tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_domain(sizes, l.height,
                                                                                                l.count, relative, tag);
        if (side == 0)
          return tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_face(sizes, l.height, l.count,
                                                                                              relative, tag);
        return tessiva_tfe_size_specification_add_boundary_layer_uniform_constraint_at_oriented_face(
            sizes, l.height, l.count, relative, tag, side);
      case Law::Arithmetic:
        if (at_domain)
          return tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_domain(
              sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag);
        if (side == 0)
          return tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_face(
              sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag);
        return tessiva_tfe_size_specification_add_boundary_layer_arithmetic_constraint_at_oriented_face(
            sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag, side);
      case Law::Geometric:
        if (at_domain)
          return tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_domain(
              sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag);
        if (side == 0)
          return tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_face(
              sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag);
        return tessiva_tfe_size_specification_add_boundary_layer_geometric_constraint_at_oriented_face(
            sizes, l.height, l.growth, l.second_growth, l.segment, l.count, relative, tag, side);
    }
    // Reached only if `law` holds none of its named values.
    return TESSIVA_STATUS_ERROR;
  };
  const auto check = [](int status) {
    if (status != TESSIVA_STATUS_OK) throw std::runtime_error("the mesher refuses a layer constraint");
  };
  // The parser lets only one of these two lines have work to do.
  if (layers.domain != 0) check(add(layers.domain, 0, true));
  for (const TaggedSide& face : layers.faces) check(add(face.tag, resolve(face.side, outward), false));
}

// Passes the faces as two parallel arrays, where sides[i] belongs to tags[i]. For "1/in,2/out"
// with outward +1 they are {1, 2} and {-1, +1}.
void add_domain_constraint(tessiva_tfe_domain_specification_t* domains, const DomainArgument& domain, int outward) {
  std::vector<int> tags, sides;
  for (const TaggedSide& face : domain.faces) {
    tags.push_back(face.tag);
    sides.push_back(resolve(face.side, outward));
  }
  const int count = static_cast<int>(tags.size()), keep = domain.keep ? 1 : 0, wrap = domain.wrap ? 1 : 0;
  // Starts as an error, so a kind that matches no case is reported and not taken for success.
  int status = TESSIVA_STATUS_ERROR;
  switch (domain.kind) {
    case DomainArgument::Kind::Explicit:
      status = tessiva_tfe_domain_specification_add_explicit_constraint(domains, tags.data(), sides.data(), count, keep,
                                                                        wrap);
      break;
    case DomainArgument::Kind::Implicit:
      status = tessiva_tfe_domain_specification_add_implicit_constraint(domains, tags.data(), sides.data(), count, keep,
                                                                        wrap);
      break;
    case DomainArgument::Kind::Artificial:
      status =
          tessiva_tfe_domain_specification_add_artificial_constraint(domains, tags.data(), sides.data(), count, keep);
      break;
  }
  if (status != TESSIVA_STATUS_OK) {
    throw std::runtime_error("the mesher refuses a domain constraint: a tag repeated with the same side?");
  }
}

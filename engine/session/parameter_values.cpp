#include "session/parameter_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <initializer_list>

namespace tfe {
namespace {

constexpr double kFormNotUsed = -1.0;

template <typename T>
struct Keyword {
  std::string_view text;
  T value;
};

template <typename T>
int parse_keyword(std::string_view text, T& value, std::initializer_list<Keyword<T>> keywords) {
  for (const Keyword<T>& keyword : keywords) {
    if (keyword.text != text) continue;
    value = keyword.value;
    return kOk;
  }
  return kFailure;
}

template <typename Number>
int parse_number(std::string_view text, Number& value) {
  // from_chars takes neither white space nor a plus sign.
  text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);

  Number number{};
  const std::errc error = std::from_chars(text.data(), text.data() + text.size(), number).ec;
  if (error != std::errc{} || !std::isfinite(number)) return kFailure;
  value = number;
  return kOk;
}

}  // namespace

int parse_value(std::string_view text, bool& value) {
  return parse_keyword(text, value,
                       {{"yes", true}, {"1", true}, {"true", true}, {"no", false}, {"0", false}, {"false", false}});
}

int parse_value(std::string_view text, int& value) { return parse_number(text, value); }

int parse_value(std::string_view text, double& value) { return parse_number(text, value); }

int parse_value(std::string_view text, SizeParameter& value) {
  double number = 0;
  TFE_TRY(parse_number(text, number));
  value = text.ends_with('r') ? SizeParameter{.absolute = kFormNotUsed, .relative = number}
                              : SizeParameter{.absolute = number, .relative = kFormNotUsed};
  return kOk;
}

int parse_value(std::string_view text, tfe_intlist_t& values) {
  while (!text.empty()) {
    const std::string_view token = text.substr(0, text.find(','));
    text.remove_prefix(std::min(token.size() + 1, text.size()));
    if (token.empty()) continue;

    int number = 0;
    TFE_TRY(parse_number(token, number));
    if (!values.contains(number)) TFE_TRY(values.push(number));
  }
  return kOk;
}

int parse_value(std::string_view text, DisabledInserters& value) {
  bool* disabled = nullptr;
  TFE_TRY(parse_keyword(text, disabled,
                        {{"boundary_layer", &value.boundary_layer},
                         {"hex_dominant", &value.hex_dominant},
                         {"cartesian_core", &value.cartesian_core},
                         {"regular", &value.regular}}));
  *disabled = true;
  return kOk;
}

int parse_value(std::string_view text, BoxSymmetry& value) {
  using enum BoxSymmetry;
  return parse_keyword(text, value,
                       {{"no", None},
                        {"x_max", XMax},
                        {"x_min", XMin},
                        {"y_max", YMax},
                        {"y_min", YMin},
                        {"z_max", ZMax},
                        {"z_min", ZMin}});
}

int parse_value(std::string_view text, Components& value) {
  using enum Components;
  return parse_keyword(text, value, {{"all", All}, {"outside_components", Outside}});
}

int parse_value(std::string_view text, Effort& value) {
  using enum Effort;
  return parse_keyword(
      text, value,
      {{"minimal", Minimal}, {"light", Light}, {"standard", Standard}, {"strong", Strong}, {"maximal", Maximal}});
}

int parse_value(std::string_view text, ElementGeneration& value) {
  using enum ElementGeneration;
  return parse_keyword(
      text, value,
      {{"regular", Regular}, {"orthogonal", Orthogonal}, {"cartesian", Cartesian}, {"size_driven", SizeDriven}});
}

int parse_value(std::string_view text, ElementTarget& value) {
  using enum ElementTarget;
  return parse_keyword(text, value, {{"tetra", Tetrahedra}, {"prism", Prisms}, {"hexa", Hexahedra}});
}

int parse_value(std::string_view text, GradationMode& value) {
  using enum GradationMode;
  return parse_keyword(text, value, {{"without_size", WithoutSize}, {"always", Always}});
}

int parse_value(std::string_view text, MetricIntersection& value) {
  using enum MetricIntersection;
  return parse_keyword(text, value,
                       {{"imprint_reduction", ImprintReduction}, {"simultaneous_reduction", SimultaneousReduction}});
}

int parse_value(std::string_view text, MetricKind& value) {
  using enum MetricKind;
  return parse_keyword(
      text, value,
      {{"isotropic", Isotropic}, {"iso", Isotropic}, {"anisotropic", Anisotropic}, {"aniso", Anisotropic}});
}

int parse_value(std::string_view text, MetricPropagation& value) {
  using enum MetricPropagation;
  return parse_keyword(
      text, value,
      {{"in_all_directions", InAllDirections}, {"in_direction", InDirection}, {"toward_isotropic", TowardIsotropic}});
}

int parse_value(std::string_view text, OptimisationLevel& value) {
  using enum OptimisationLevel;
  return parse_keyword(text, value,
                       {{"minimal", Minimal}, {"light", Light}, {"standard", Standard}, {"strong", Strong}});
}

int parse_value(std::string_view text, ParallelStrategy& value) {
  using enum ParallelStrategy;
  return parse_keyword(text, value,
                       {{"reproducible", Reproducible},
                        {"reproducible_given_max_number_of_threads", ReproducibleGivenThreads},
                        {"aggressive", Aggressive}});
}

}  // namespace tfe

// The text form of each kind of parameter value, the same in every locale. A text that does not parse gives kFailure
// and leaves the value as it was.
#pragma once

#include <string_view>

#include "session/parameters.h"

namespace tfe {

// "yes", "1", "true", "no", "0" or "false".
[[nodiscard]] int parse_value(std::string_view text, bool& value);

// A finite decimal number that the type can hold. White space before it and any text after it are ignored.
[[nodiscard]] int parse_value(std::string_view text, int& value);
[[nodiscard]] int parse_value(std::string_view text, double& value);

// A number, which is relative when the text ends in "r".
[[nodiscard]] int parse_value(std::string_view text, SizeParameter& value);

// Adds the integers between commas that the list does not have yet. Those before a bad one stay.
[[nodiscard]] int parse_value(std::string_view text, tfe_intlist_t& values);

// Disables one more inserter.
[[nodiscard]] int parse_value(std::string_view text, DisabledInserters& value);

// Keywords.
[[nodiscard]] int parse_value(std::string_view text, BoxSymmetry& value);
[[nodiscard]] int parse_value(std::string_view text, Components& value);
[[nodiscard]] int parse_value(std::string_view text, Effort& value);
[[nodiscard]] int parse_value(std::string_view text, ElementGeneration& value);
[[nodiscard]] int parse_value(std::string_view text, ElementTarget& value);
[[nodiscard]] int parse_value(std::string_view text, GradationMode& value);
[[nodiscard]] int parse_value(std::string_view text, MetricIntersection& value);
[[nodiscard]] int parse_value(std::string_view text, MetricKind& value);
[[nodiscard]] int parse_value(std::string_view text, MetricPropagation& value);
[[nodiscard]] int parse_value(std::string_view text, OptimisationLevel& value);
[[nodiscard]] int parse_value(std::string_view text, ParallelStrategy& value);

}  // namespace tfe

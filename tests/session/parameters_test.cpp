/*
 * Covers how the text of a parameter becomes a typed field: flags, keywords, numbers, sizes, tag
 * lists and names that set more than one field. A table-driven helper handles the plain types and
 * starts each row from fresh parameters. The remaining tests set one object repeatedly, because
 * there the effect of a call on earlier values matters. The last test feeds the documented table
 * of names and defaults through the same setter, which ties the document to the code.
 */
#include "session/parameters.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace tfe {
namespace {

using testing::ElementsAre;

// Each row is a text and the value it gives; none when it must be refused and leave the field alone.
template <typename T>
void expect_syntax(const char* name, T SharedParameters::*field,
                   std::vector<std::pair<const char*, std::optional<T>>> rows) {
  for (const auto& [text, value] : rows) {
    SessionParameters params;
    // The parameters are new, so this is the default value, which a refused text must leave in
    // place.
    const T before = params.*field;
    EXPECT_EQ(tfe_parameters_set(params, name, text), value ? kOk : kFailure) << name << " = " << text;
    EXPECT_EQ(params.*field, value.value_or(before)) << name << " = " << text;
  }
}

TEST(Parameters, FlagsAndKeywordsMatchExactly) {
  expect_syntax("optimise", &SharedParameters::optimisation,
                {{"no", false}, {"0", false}, {"false", false}, {"No", {}}, {"no ", {}}, {"", {}}});
  expect_syntax("debug", &SharedParameters::debug, {{"yes", true}, {"1", true}, {"true", true}, {"2", {}}});
  expect_syntax("metric", &SharedParameters::metric, {{"aniso", MetricKind::Anisotropic}, {"Aniso", {}}});
  expect_syntax("optimisation_level", &SharedParameters::optimisation_level,
                {{"strong", OptimisationLevel::Strong}, {"maximal", {}}});
  // The name must match exactly as well: the value 5 would be fine, but the trailing blank makes
  // the name unknown.
  expect_syntax("verbose ", &SharedParameters::verbose, {{"5", {}}});
}

TEST(Parameters, NumbersIgnoreWhatFollowsAndMustBeFinite) {
  // Leading blanks and a single sign are accepted, and reading stops at the first character that
  // does not fit. 2147483648 is one above the largest 32-bit value and is refused rather than
  // wrapped.
  expect_syntax("verbose", &SharedParameters::verbose,
                {{"12abc", 12},
                 {" \t+7", 7},
                 {"-2147483648", INT32_MIN},
                 {"2147483648", {}},
                 {"+-1", {}},
                 {"x1", {}},
                 {" ", {}}});
  // The comma ends the number, so 1,5 reads as 1. The text 1e999 overflows a double and is refused
  // like a written infinity.
  expect_syntax("gradation", &SharedParameters::gradation,
                {{"0.5 mm", 0.5}, {"+.25e1", 2.5}, {"1,5", 1.0}, {"nan", {}}, {"-inf", {}}, {"1e999", {}}, {"", {}}});
}

TEST(Parameters, ASizeIsAbsoluteOrRelative) {
  SessionParameters params;
  EXPECT_THAT(params.max_size, testing::FieldsAre(0, 0));
  EXPECT_EQ(tfe_parameters_set(params, "max_size", "0.25r"), kOk);
  // The pair holds the absolute and the relative value, and -1 marks the one not in use. Setting
  // one form therefore has to reset the other.
  EXPECT_THAT(params.max_size, testing::FieldsAre(-1, 0.25));
  EXPECT_EQ(tfe_parameters_set(params, "max_size", "2"), kOk);
  EXPECT_EQ(tfe_parameters_set(params, "max_size", "r"), kFailure);
  EXPECT_THAT(params.max_size, testing::FieldsAre(2, -1));
}

TEST(Parameters, BoxTagsAndDisabledInsertersAddUp) {
  SessionParameters params;
  // Empty pieces are skipped and a repeated tag is kept once, so this adds 4 and 7. Later calls
  // append to the list, and an empty text does not clear it.
  EXPECT_EQ(tfe_parameters_set(params, "given_cfd_box", ",4,,7,4,"), kOk);
  EXPECT_EQ(tfe_parameters_set(params, "given_cfd_box", ""), kOk);
  // A failure does not undo the call: 5 was added before x was met, and 9 was never reached.
  EXPECT_EQ(tfe_parameters_set(params, "given_cfd_box", "5,x,9"), kFailure);
  EXPECT_THAT(std::span<const int>(params.given_cfd_box), ElementsAre(4, 7, 5));

  EXPECT_EQ(tfe_parameters_set(params, "disable_inserter", "regular"), kOk);
  EXPECT_EQ(tfe_parameters_set(params, "disable_inserter", "boundary_layer"), kOk);
  EXPECT_EQ(tfe_parameters_set(params, "disable_inserter", "none"), kFailure);
  EXPECT_THAT(params.disable_inserter, testing::FieldsAre(true, false, false, true));
}

TEST(Parameters, OneNameSetsBothSplits) {
  SessionParameters params;
  EXPECT_EQ(tfe_parameters_set(params, "split_overconstrained_elements", "yes"), kOk);
  EXPECT_TRUE(params.split_overconstrained_edges && params.split_overconstrained_tetrahedra);
}

TEST(Parameters, EveryDocumentedNameTakesItsDocumentedDefault) {
  std::ifstream document(std::filesystem::path(TFE_DOCS_DIR) / "parameters.md");
  std::set<std::string> names;
  SessionParameters params;
  for (std::string line; std::getline(document, line);) {
    if (!line.starts_with("| `")) continue;
    // Without the backticks a row splits at blanks into bar, name, bar, kind, bar, default.
    std::erase(line, '`');
    std::string bar, name, kind, value;
    std::istringstream(line) >> bar >> name >> bar >> kind >> bar >> value;
    // With an empty default cell, the word read as the value is the closing bar, so an acceptable
    // value takes its place.
    if (value == bar) value = kind == "keyword" ? "regular" : "1";  // it has no default
    names.insert(name);
    EXPECT_EQ(tfe_parameters_set(params, name, value), kOk) << line;
  }
  // If the document could not be opened, the loop would not run at all and only this count would
  // fail.
  EXPECT_EQ(names.size(), 117U);
}

}  // namespace
}  // namespace tfe

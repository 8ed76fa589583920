/*
 * Builds a one-line description of the operating system. A Windows version record is matched
 * against tables of wording, first for the product and then for the edition, and the service pack,
 * build number and bitness follow. Where there is no such record, the system's own name is used
 * instead. The tables are searched from the top, so a special case must stand before the general
 * row that would also match it.
 */
#include "session/system_description.h"

#include <span>

namespace tfe {
namespace {

using os::Architecture;

constexpr int kOldestKnownMajor = 5;
constexpr int kProductTypeMajor = 6;  // names its edition by product type; the bitness is told from here on

// Words, and what a system of their version must be for them to apply. In each table the first match holds.
struct Wording {
  // Version numbers must match exactly. The members after words narrow the match further, and
  // their defaults ask for nothing.
  int major = 0;
  int minor = 0;
  std::string_view words;
  std::optional<bool> workstation;
  std::optional<Architecture> architecture;
  std::uint32_t suites = 0;
  bool server_r2 = false;

  bool applies_to(const os::VersionRecord& system) const {
    // An empty optional takes the system's own value, so its test holds. A suites mask of 0 also
    // holds, while a nonzero one needs all its bits set. A row without server_r2 accepts systems
    // with or without it.
    return major == system.major && minor == system.minor &&
           workstation.value_or(system.workstation) == system.workstation &&
           architecture.value_or(system.architecture) == system.architecture && (system.suites & suites) == suites &&
           (system.server_r2 || !server_r2);
  }
};

// clang-format off
constexpr Wording kProducts[] = {
    {6, 0, "Windows Vista ", true},
    {6, 0, "Windows Server 2008 "},
    {6, 1, "Windows 7 ", true},
    {6, 1, "Windows Server 2008 R2 "},
    {.major = 5, .minor = 2, .words = "Windows Server 2003 R2, ", .server_r2 = true},
    {5, 2, "Windows Storage Server 2003", {}, {}, os::kSuiteStorageServer},
    {5, 2, "Windows Home Server", {}, {}, os::kSuiteHomeServer},
    {5, 2, "Windows XP Professional x64 Edition", true, Architecture::X64},
    {5, 2, "Windows Server 2003, "},
    {5, 1, "Windows XP "},
    {5, 0, "Windows 2000 "},
};

// Rows with empty words stop the search on purpose. A 5.2 workstation on X64 already has its
// edition in the product name, and without the first row it would also get "Standard x64 Edition".
constexpr Wording kEditionsBySuite[] = {
    {5, 2, "", true},
    {5, 2, "Datacenter Edition for Itanium-based Systems", {}, Architecture::Itanium, os::kSuiteDatacenter},
    {5, 2, "Enterprise Edition for Itanium-based Systems", {}, Architecture::Itanium, os::kSuiteEnterprise},
    {5, 2, "", {}, Architecture::Itanium},
    {5, 2, "Datacenter x64 Edition", {}, Architecture::X64, os::kSuiteDatacenter},
    {5, 2, "Enterprise x64 Edition", {}, Architecture::X64, os::kSuiteEnterprise},
    {5, 2, "Standard x64 Edition", {}, Architecture::X64},
    {5, 2, "Compute Cluster Edition", {}, {}, os::kSuiteComputeCluster},
    {5, 2, "Datacenter Edition", {}, {}, os::kSuiteDatacenter},
    {5, 2, "Enterprise Edition", {}, {}, os::kSuiteEnterprise},
    {5, 2, "Web Edition", {}, {}, os::kSuiteBlade},
    {5, 2, "Standard Edition"},
    {5, 1, "Home Edition", {}, {}, os::kSuitePersonal},
    {5, 1, "Professional"},
    {5, 0, "Professional", true},
    {5, 0, "Datacenter Server", {}, {}, os::kSuiteDatacenter},
    {5, 0, "Advanced Server", {}, {}, os::kSuiteEnterprise},
    {5, 0, "Server"},
};
// clang-format on

struct ProductType {
  int number;
  std::string_view edition;
};

constexpr ProductType kEditionsByProductType[] = {
    {1, "Ultimate Edition"},
    {2, "Home Basic Edition"},
    {3, "Home Premium Edition"},
    {4, "Enterprise Edition"},
    {6, "Business Edition"},
    {7, "Standard Edition"},
    {8, "Datacenter Edition"},
    {9, "Small Business Server"},
    {10, "Enterprise Edition"},
    {11, "Starter Edition"},
    {12, "Datacenter Edition (core installation)"},
    {13, "Standard Edition (core installation)"},
    {14, "Enterprise Edition (core installation)"},
    {15, "Enterprise Edition for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server Edition"},
    {25, "Small Business Server Premium Edition"},
    {48, "Professional"},
};

std::string_view words_for(const os::VersionRecord& system, std::span<const Wording> table) {
  for (const Wording& wording : table) {
    if (wording.applies_to(system)) return wording.words;
  }
  // No match adds no words, and the caller appends the empty text without a test.
  return "";
}

std::string_view edition_of(const os::VersionRecord& system) {
  // Other versions use the suite table, whose rows are all for major version 5.
  if (system.major != kProductTypeMajor) return words_for(system, kEditionsBySuite);
  for (const ProductType& type : kEditionsByProductType) {
    if (type.number == system.product_type) return type.edition;
  }
  // A product type without a row leaves the edition out.
  return "";
}

}  // namespace

// For example, version 6.1 on an X64 workstation with product type 48, "Service Pack 1" and build
// 7601 gives "Microsoft Windows 7 Professional Service Pack 1 (build 7601), 64-bit".
BoundedText tfe_sysinfo_windows_version(const os::VersionRecord& record) {
  BoundedText text;
  if (!record.nt_family || record.major < kOldestKnownMajor) {
    text.append("Unknown Windows version");
    return text;
  }

  // Product words end in their own space or comma where an edition may follow, so nothing is put
  // between the two.
  text.append("Microsoft ", words_for(record, kProducts), edition_of(record));
  // An empty string means no service pack, and the test avoids a stray space.
  if (record.service_pack[0] != '\0') text.append(" ", record.service_pack.data());
  text.append(" (build ", record.build, ")");
  // Itanium gets no bitness here, as neither test below matches it.
  if (record.major >= kProductTypeMajor) {
    if (record.architecture == Architecture::X64) text.append(", 64-bit");
    if (record.architecture == Architecture::X86) text.append(", 32-bit");
  }
  return text;
}

BoundedText tfe_sysinfo_description() {
  if (const auto record = os::version_record()) return tfe_sysinfo_windows_version(*record);
  BoundedText text;
  // The name may be missing too, and then nothing is appended.
  if (const auto name = os::system_name()) text.append(name->data());
  return text;
}

}  // namespace tfe

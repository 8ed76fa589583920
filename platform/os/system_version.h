// What the operating system says about itself.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace os {

enum class Architecture { Other, X86, X64, Itanium };

// Bits of VersionRecord::suites.
inline constexpr std::uint32_t kSuiteEnterprise = 0x2;
inline constexpr std::uint32_t kSuiteDatacenter = 0x80;
inline constexpr std::uint32_t kSuitePersonal = 0x200;
inline constexpr std::uint32_t kSuiteBlade = 0x400;
inline constexpr std::uint32_t kSuiteStorageServer = 0x2000;
inline constexpr std::uint32_t kSuiteComputeCluster = 0x4000;
inline constexpr std::uint32_t kSuiteHomeServer = 0x8000;

// The version of a Windows system.
struct VersionRecord {
  bool nt_family = true;
  int major = 0;
  int minor = 0;
  int build = 0;
  std::array<char, 128> service_pack{};  // NUL-terminated; empty for none
  std::uint32_t suites = 0;
  bool workstation = false;
  bool server_r2 = false;  // the second release of the 5.2 server
  int product_type = 0;    // names the edition of major version 6
  Architecture architecture = Architecture::Other;
};

// The record of the running system; none on a system that keeps no such record, as all POSIX systems.
std::optional<VersionRecord> version_record();

// The system's own name and release, such as "Linux 6.1.0", NUL-terminated; none when they cannot be read.
using SystemName = std::array<char, 256>;
std::optional<SystemName> system_name();

}  // namespace os

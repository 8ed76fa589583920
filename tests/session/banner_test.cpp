/*
 * Compares the texts shown at the start and end of a session, and the description of the Windows
 * version, with exact expected strings. The texts are built from plain records and a given time,
 * so the tests depend on neither the clock nor the machine.
 */
#include "session/banner.h"

#include <gtest/gtest.h>

#include "session/system_description.h"

namespace tfe {
namespace {

constexpr tfe_banner_info_t kInfo{
    .label = "Mesher", .version = "1.0", .build_date = "today", .build_platform = "here", .module = "Data 2.0"};

TEST(Banner, StartText) {
  // std::tm counts months from 0 and years from 1900, so 10 and 123 give November 2023.
  const std::tm now{.tm_sec = 5, .tm_min = 4, .tm_hour = 13, .tm_mday = 2, .tm_mon = 10, .tm_year = 123};
  EXPECT_EQ(tfe_banner_start_text(kInfo, now, "Some system").view(),
            "\n"
            "    =============\n"
            "    Mesher -- 1.0\n"
            "    =============\n"
            "\n"
            "\n"
            "        Running Mesher\n"
            "           date of run: 02-Nov-2023 AT 13:04:05\n"
            "           running on : Some system\n"
            "           using modules: \n"
            "                Data 2.0\n"
            "\n");
}

TEST(Banner, EndTextIsCentred) {
  const std::string rule = std::string(84, '=') + "\n";
  // Each line is centred in the 84 columns of the rule, and an odd remainder is rounded down: 13
  // characters leave 71, hence 35 spaces, 23 leave 61, hence 30, and 22 leave 62, hence 31.
  EXPECT_EQ(tfe_banner_end_text(kInfo).view(), "\n" + rule + std::string(35, ' ') + "Mesher -- 1.0\n" +
                                                   std::string(30, ' ') + "END OF SESSION - Mesher\n" +
                                                   std::string(31, ' ') + "compiled today on here\n" + rule);
}

TEST(Banner, ALongTextIsCut) {
  const std::string version(2000, 'v');
  tfe_banner_info_t info = kInfo;
  info.version = version;
  // Measured through c_str(), so the cut text must also end in a terminator at the right place.
  EXPECT_EQ(std::string_view(tfe_banner_start_text(info, {}, "").c_str()).size(), 1023U);
  // The first 86 characters are a line break, the rule and its line break. The title is wider than
  // the rule and gets no padding; its 10 + 927 characters bring the whole to 1023.
  EXPECT_EQ(tfe_banner_end_text(info).view().substr(86), "Mesher -- " + std::string(927, 'v'));
}

TEST(SystemDescription, NamesProductEditionAndBuild) {
  using enum os::Architecture;
  // Fields left out keep their defaults. Version 5.2 is a server unless the record says
  // workstation, which with X64 makes it Windows XP. Where both the Enterprise and the Datacenter
  // suite are set, Datacenter wins.
  const std::pair<os::VersionRecord, std::string_view> cases[] = {
      {{.major = 4}, "Unknown Windows version"},
      {{.nt_family = false, .major = 6}, "Unknown Windows version"},
      {{.major = 10, .build = 19045, .product_type = 48, .architecture = X64}, "Microsoft  (build 19045), 64-bit"},
      {{.major = 6,
        .minor = 1,
        .build = 7601,
        .service_pack = {"Service Pack 1"},
        .workstation = true,
        .product_type = 48,
        .architecture = X86},
       "Microsoft Windows 7 Professional Service Pack 1 (build 7601), 32-bit"},
      {{.major = 6, .product_type = 10}, "Microsoft Windows Server 2008 Enterprise Edition (build 0)"},
      {{.major = 5, .minor = 2, .workstation = true, .architecture = X64},
       "Microsoft Windows XP Professional x64 Edition (build 0)"},
      {{.major = 5, .minor = 2, .suites = os::kSuiteEnterprise, .server_r2 = true, .architecture = X64},
       "Microsoft Windows Server 2003 R2, Enterprise x64 Edition (build 0)"},
      {{.major = 5, .minor = 2, .architecture = Itanium}, "Microsoft Windows Server 2003,  (build 0)"},
      {{.major = 5, .minor = 1, .suites = os::kSuitePersonal}, "Microsoft Windows XP Home Edition (build 0)"},
      {{.major = 5, .suites = os::kSuiteEnterprise | os::kSuiteDatacenter},
       "Microsoft Windows 2000 Datacenter Server (build 0)"},
  };
  for (const auto& [record, description] : cases) EXPECT_EQ(tfe_sysinfo_windows_version(record).view(), description);
}

}  // namespace
}  // namespace tfe

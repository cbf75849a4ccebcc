/*
 * Tests the text pieces of the report's general section. These are dates with English names and a
 * whole-hour zone, durations that name only the units that count, two-decimal numbers, and the
 * choice of items shown. It also covers multi-line values and how they read back through TLogFile,
 * and system facts gathered from the running machine.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <string>

#include "reporter/handling/log/log_file.h"
#include "reporter/handling/report/general_section.h"
#include "reporter/handling/report/report_format.h"
#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

TEST(ReportDate, WritesEnglishNamesAndTheZoneInWholeHours) {
    // month counts from 0 and weekday from Sunday = 0, as in std::tm; the offset is in seconds
    // east of UTC.
    static constexpr struct {
        int year, month, day, weekday, hour, minute, second;
        long offset;
        const char* expected;
    } kCases[] = {
        {2026, 11, 12, 6, 13, 0, 5, 0, "Sat, 12 Dec 2026 13:00:05 +0000"},
        {2026, 0, 4, 0, 9, 8, 7, 3 * 3600, "Sun, 4 Jan 2026 09:08:07 +0300"},
        {2025, 6, 31, 4, 23, 59, 59, -3 * 3600, "Thu, 31 Jul 2025 23:59:59 -0300"},
        {2025, 2, 1, 6, 0, 0, 0, 11 * 3600, "Sat, 1 Mar 2025 00:00:00 +1100"},
        {2025, 2, 1, 6, 0, 0, 0, 19800, "Sat, 1 Mar 2025 00:00:00 +0500"},  // +05:30
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        std::tm local{};
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month;
        local.tm_mday = c.day;
        local.tm_wday = c.weekday;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        EXPECT_EQ(ReportDate(local, c.offset), c.expected);
    }
}

TEST(ReportDuration, NamesOnlyTheUnitsThatCount) {
    static constexpr struct {
        std::int64_t seconds;
        const char* expected;
    } kCases[] = {
        {0, "0 second"},
        {1, "1 second"},
        {61, "1 minute, 1 second"},
        {7322, "2 hours, 2 minutes, 2 seconds"},
        {86400, "1 day, 0 second"},
        {2 * 86400 + 3600 + 5, "2 days, 1 hour, 5 seconds"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ReportDuration(c.seconds), c.expected);
    }
    // Trailing zeros are dropped and the rest is rounded: 0.456 gives "0.46".
    EXPECT_EQ(TwoDecimals(12.5), "12.5");
    EXPECT_EQ(TwoDecimals(3.0), "3");
    EXPECT_EQ(TwoDecimals(0.456), "0.46");
}

TEST(GeneralSection, OnlyTheChosenItemsAreShown) {
    GeneralFacts facts;
    facts.id = "1A2B3C4D";
    facts.userId = "ana";
    GeneralItemBits items;
    // Only the ID line and its group heading appear. The underline is 18 dashes, the length of "
    // 2.7 ID: 1A2B3C4D", not of "Exception:".
    items.set(12);
    EXPECT_EQ(GeneralSectionText(facts, items, DefaultReportText, true),
              "RudevuDid 6.0.6\r\n"
              "\r\n"
              "Exception:\r\n"
              "------------------\r\n"
              "  2.7 ID: 1A2B3C4D\r\n");
}

TEST(GeneralSection, HoldsEveryGroupAndReadsBackThroughTheLog) {
    GeneralFacts facts;
    facts.message = "Cannot print: no paper\nCall the shop";
    facts.id = "1A2B3C4D";
    facts.formClass = "TForm1";
    // 0x3 sets bits 0 and 1, named cap_chown and cap_dac_override.
    facts.privileges = CapabilityNames(0x3);
    GeneralItemBits items;
    items.set();
    const std::string general = GeneralSectionText(facts, items, DefaultReportText, true);
    for (const char* part :
         {"\r\nApplication:\r\n", "\r\n  1.6 Up Time         : \r\n", "\r\nException:\r\n",
          "\r\n  2.6 Message       : Cannot print:_no paper\r\n                      Call the "
          "shop\r\n",
          "\r\n  2.8 Count         : 1\r\n  2.9 Status        : New\r\n",
          "\r\n  3.4 Company   : \r\n  3.5 Privileges: cap_chown\r\n                  "
          "cap_dac_override\r\n",
          "\r\nActive Controls:\r\n", "\r\n  4.1 Form Class   : TForm1\r\n", "\r\nComputer:\r\n",
          "\r\nOperating System:\r\n", "\r\n  7.6 DHCP      : \r\n"}) {
        EXPECT_NE(general.find(part), std::string::npos) << part << "\n" << general;
    }
    // With the last argument false the Active Controls group is left out.
    EXPECT_EQ(GeneralSectionText(facts, items, DefaultReportText, false).find("Active Controls"),
              std::string::npos);

    TLogFile log("", false);
    // A call stack table is appended because the log turns text without one into no entry.
    log.AddEntry(general + "\r\nCall Stack Information:\r\n---\r\n|A|\r\n---\r\n", 1);
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "Cannot print: no paper\r\nCall the shop");
    EXPECT_EQ(log.GetEntryItem("3.5", 0), "cap_chown\r\ncap_dac_override");
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "1A2B3C4D");
}

TEST(SystemFacts, ComeFromTheRunningSystem) {
    GeneralFacts facts;
    const std::time_t now = std::time(nullptr);
    // Fills facts from the running process and machine; the exception date must match ReportDate
    // for the same time.
    GatherSystemFacts(facts, now);
    EXPECT_EQ(facts.exceptionDate, ReportDate(now));
    EXPECT_FALSE(facts.startDate.empty());
    EXPECT_FALSE(facts.upTime.empty());
    EXPECT_EQ(facts.nameDescription, "reporter_capture_report_general_test");
    EXPECT_EQ(facts.userId, ::getpwuid(::geteuid())->pw_name);
    char host[256] = "";
    ::gethostname(host, sizeof host);
    EXPECT_EQ(facts.computerName, host);
    EXPECT_TRUE(facts.totalMemory.ends_with(" Mb"));
    EXPECT_TRUE(facts.freeMemory.ends_with(" Mb"));
    EXPECT_TRUE(facts.totalDisk.ends_with(" Gb"));
    EXPECT_FALSE(facts.processor.empty());
    utsname system{};
    ::uname(&system);
    EXPECT_EQ(facts.build, system.release);
    EXPECT_EQ(facts.update, system.version);
    EXPECT_EQ(facts.language, "English");  // the tests run with LC_ALL=C.UTF-8
    EXPECT_EQ(facts.charset, "UTF-8");
}

TEST(SystemFacts, NameCapabilitiesAndLanguages) {
    EXPECT_EQ(CapabilityNames(0), "");
    // Bits 21 and 40 have names, while bit 63 has none and is written as cap_63.
    EXPECT_EQ(CapabilityNames((1ULL << 21) | (1ULL << 40) | (1ULL << 63)),
              "cap_sys_admin\r\ncap_checkpoint_restore\r\ncap_63");
    EXPECT_EQ(LanguageName("pt"), "Portuguese");
    // An unknown language code comes back unchanged.
    EXPECT_EQ(LanguageName("xx"), "xx");
}

}  // namespace
}  // namespace rudevudid::capture

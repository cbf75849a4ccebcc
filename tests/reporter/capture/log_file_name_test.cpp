/*
 * Checks how LogFileName builds a log path from the module path, the log-file option, the flags,
 * the data folder and a computer name, and how ReporterDataFolder chooses its folder from HOME and
 * XDG_DATA_HOME.
 */
#include "reporter/capture/log/log_file_name.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace rudevudid::capture {
namespace {

TEST(LogFileName, FollowsTheLogFileOption) {
    static constexpr struct {
        const char* module;
        const char* logFile;
        std::uint32_t flags;
        const char* expected;
    } kCases[] = {
        {"/opt/emitdav/emitdav", "", 0, "/data/RudevuDid/emitdav.rdl"},
        {"/usr/lib/libprint.so", "", 0, "/data/RudevuDid/libprint.rdl"},
        {"/opt/emitdav/emitdav", "/var/log/shared.RDL", 0, "/var/log/shared.RDL"},
        {"/opt/emitdav/emitdav", "/var/log/folder", 0, "/var/log/folder/emitdav.rdl"},
        {"/opt/emitdav/emitdav", "/var/log/folder/", 0, "/var/log/folder/emitdav.rdl"},
        {"/opt/emitdav/emitdav", "", kReportFlagComputerNameInLog,
         "/data/RudevuDid/emitdav_counter_1_a_b_c.rdl"},
        {"/opt/emitdav/emitdav", "/srv/all.rdl", kReportFlagComputerNameInLog,
         "/srv/all_counter_1_a_b_c.rdl"},
    };
    // From the cases: /var/log/shared.RDL is used as it stands, and /var/log/folder, with or
    // without a trailing slash, is taken as a folder for the module's name; with
    // kReportFlagComputerNameInLog, the name passed becomes counter_1_a_b_c, with : / * | turned
    // into underscores and cut at 15 characters.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(LogFileName(c.module, c.logFile, c.flags, "/data/RudevuDid",
                              "counter:1/a*b|c-and-more-than-fifteen"),
                  c.expected);
    }
}

TEST(ReporterDataFolder, UsesTheUsersDataHome) {
    ::setenv("HOME", "/home/ana", 1);
    ::setenv("XDG_DATA_HOME", "/data", 1);
    // These setenv calls change the whole process environment; a relative XDG_DATA_HOME counts as
    // unset, and both then fall back to HOME/.local/share.
    EXPECT_EQ(ReporterDataFolder(), "/data/RudevuDid");
    ::setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(ReporterDataFolder(), "/home/ana/.local/share/RudevuDid");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(ReporterDataFolder(), "/home/ana/.local/share/RudevuDid");
}

}  // namespace
}  // namespace rudevudid::capture

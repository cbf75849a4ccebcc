// Runs the built rdlog tool the way a collector of logs does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace {

using rudevudid::testing::ProcessResult;
using rudevudid::testing::ReadAll;
using rudevudid::testing::RunProcess;
using rudevudid::testing::TempFolder;

// The fixture path is built from __FILE__, so fixtures are read from the "fixtures" folder beside
// this source file at the path the build recorded.
std::string Fixture(const std::string& name) {
    return ReadAll((std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string());
}

// Each test gets its own TempFolder, and every rdlog run uses it as the working directory, so
// relative names like "log.rdl" resolve inside it.
class RdlogTest : public ::testing::Test {
  protected:
    ProcessResult Rdlog(std::vector<std::string> arguments) {
        // Arguments are passed to the program directly, with no shell, so they need no quoting.
        return RunProcess(RDLOG_PROGRAM, arguments, folder.Path());
    }
    // Runs rdlog with `input` on standard input.
    ProcessResult RdlogWithInput(const std::string& input, const std::string& arguments) {
        // The arguments are pasted unquoted into a shell line, so they are split on blanks. exec
        // replaces the shell, so the status seen is rdlog's own.
        folder.Write("input.txt", input);
        return RunProcess(
            "/bin/sh",
            {"-c", std::string("exec '") + RDLOG_PROGRAM + "' " + arguments + " < input.txt"},
            folder.Path());
    }
    TempFolder folder;
};

TEST_F(RdlogTest, ReadsALog) {
    folder.Write("log.rdl", Fixture("two_entries.rdl"));
    // The fixture holds two entries; list prints one tab-separated row per entry, with its index
    // first.
    EXPECT_EQ(Rdlog({"count", "log.rdl"}).output, "2\n");
    EXPECT_EQ(Rdlog({"list", "log.rdl"}).output,
              "0\tSat, 12 Dec 2026 13:00:05 +0000\tstd::runtime_error\t1A2B3C4D\t3\n"
              "1\tSat, 12 Dec 2026 13:00:05 +0000\tstd::runtime_error\t5E6F7A8B\t\n");
    // item takes an entry index and an item code, and find returns the index of the entry whose
    // item equals the given text.
    EXPECT_EQ(Rdlog({"item", "log.rdl", "0", "2.7"}).output, "1A2B3C4D\n");
    EXPECT_EQ(Rdlog({"find", "log.rdl", "2.7", "5E6F7A8B"}).output, "1\n");
    const ProcessResult show = Rdlog({"show", "log.rdl", "1"});
    EXPECT_EQ(show.status, 0);
    // show prints the stored report text with CRLF line ends, the form the report builder writes.
    EXPECT_TRUE(show.output.starts_with("RudevuDid 6.0.6\r\n\r\nApplication:\r\n"));
    EXPECT_EQ(Rdlog({"xml", "log.rdl"}).output, Fixture("two_entries.xml"));
}

TEST_F(RdlogTest, ChangesAndAddsEntries) {
    folder.Write("log.rdl", Fixture("two_entries.rdl"));
    ASSERT_EQ(Rdlog({"set", "log.rdl", "1", "2.8", "2", "Count"}).status, 0);
    // Entry 1 now reads 2 while entry 0 still reads 3, so set changed only the entry named.
    EXPECT_EQ(Rdlog({"item", "log.rdl", "1", "2.8"}).output, "2\n");
    EXPECT_EQ(Rdlog({"item", "log.rdl", "0", "2.8"}).output, "3\n");

    // With a last argument of 2 the log stays at two entries. Afterwards index 0 holds count 2,
    // the value set on former entry 1, and the new report is at index 1, so the first entry was
    // dropped and the rest moved up.
    ProcessResult added = RdlogWithInput(
        "RudevuDid 6.0.6\r\n\r\nException:\r\n--------\r\n  2.7 ID: NEW\r\n\r\nCall "
        "Stack:\r\n---\r\n"
        "|A|\r\n---\r\n",
        "add log.rdl 2");
    ASSERT_EQ(added.status, 0) << added.errors;
    EXPECT_EQ(Rdlog({"count", "log.rdl"}).output, "2\n");
    EXPECT_EQ(Rdlog({"item", "log.rdl", "1", "2.7"}).output, "NEW\n");
    EXPECT_EQ(Rdlog({"item", "log.rdl", "0", "2.8"}).output, "2\n");

    added = RdlogWithInput("not a report", "add new.rdl -1");
    ASSERT_EQ(added.status, 0) << added.errors;
    // count prints 0 rather than an open error, so the file was created even though nothing was
    // added.
    EXPECT_EQ(Rdlog({"count", "new.rdl"}).output, "0\n");  // text without a table is no entry
}

// A team imports its old logs into a crash service one entry at a time: each becomes one event
// on one line of standard output.
TEST_F(RdlogTest, PrintsAnEntryAsACrashServiceEvent) {
    folder.Write("log.rdl", Fixture("two_entries.rdl"));
    const ProcessResult result = Rdlog({"sentry", "log.rdl", "1"});
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    ASSERT_TRUE(result.output.ends_with("}\n"));
    // The only newline is the final character, so the whole event sits on one line.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1);
    const nlohmann::json event = nlohmann::json::parse(result.output);
    const nlohmann::json& exception = event.at("exception").at("values").at(0);
    EXPECT_EQ(exception.at("type"), "std::runtime_error");
    EXPECT_EQ(exception.at("value"), "Out of paper");
    EXPECT_EQ(exception.at("stacktrace").at("frames").back().at("function"), "TJob::Run");
    // The fingerprint is a one-element array holding the entry's 2.7 ID; entry 0 below gets its
    // own ID.
    EXPECT_EQ(event.at("fingerprint"), nlohmann::json::array({"5E6F7A8B"}));
    EXPECT_EQ(event.at("threads").at("values").size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(Rdlog({"sentry", "log.rdl", "0"}).output).at("fingerprint"),
              nlohmann::json::array({"1A2B3C4D"}));
}

TEST_F(RdlogTest, RefusesBadRequestsWithAClearMessage) {
    folder.Write("log.rdl", Fixture("two_entries.rdl"));
    // Each case holds up to six arguments, and unset slots stay null and are skipped below. Status
    // 2 marks a malformed command line, and 1 a request that parses but cannot be carried out.
    static constexpr struct {
        const char* arguments[6];
        int status;
        const char* message;
    } kCases[] = {
        {{"count", "missing.rdl"}, 1, "rdlog: cannot open \"missing.rdl\": No such file"},
        {{"show", "log.rdl", "2"}, 1, "rdlog: there is no entry 2: the log has 2 entries"},
        {{"item", "log.rdl", "-1", "2.7"}, 1, "rdlog: there is no entry -1"},
        {{"show", "log.rdl", "x"}, 2, "rdlog: the entry number \"x\" is not a number"},
        {{"find", "log.rdl", "2.7", "none"}, 1, "rdlog: no entry has 2.7 = \"none\""},
        {{"set", "log.rdl", "0", "9.1", "x", "X"}, 1, "rdlog: entry 0 has no item 9.1"},
        {{"count"}, 2, "rdlog: wrong number of arguments for \"count\""},
        {{"frobnicate", "log.rdl"}, 2, "rdlog: unknown command \"frobnicate\""},
        {{"count", "."}, 1, "rdlog: cannot open \".\": it is a folder"},
        {{"sentry", "log.rdl", "2"}, 1, "rdlog: there is no entry 2: the log has 2 entries"},
        {{"sentry", "log.rdl"}, 2, "rdlog: wrong number of arguments for \"sentry\""},
    };
    for (const auto& c : kCases) {
        std::vector<std::string> arguments;
        for (const char* argument : c.arguments) {
            if (argument != nullptr) {
                arguments.emplace_back(argument);
            }
        }
        SCOPED_TRACE(arguments.front());
        const ProcessResult result = Rdlog(arguments);
        EXPECT_EQ(result.status, c.status);
        // Only the start of each message is compared, so any text rdlog adds after it does not
        // matter.
        EXPECT_TRUE(result.errors.starts_with(c.message)) << result.errors;
        // A refused request writes nothing to standard output.
        EXPECT_EQ(result.output, "");
    }
    // A malformed add also exits 2. The final comparison proves that none of the refused runs,
    // including set and add, changed the log file.
    EXPECT_EQ(RdlogWithInput("x", "add log.rdl 0").status, 2);
    EXPECT_EQ(ReadAll(folder.Path() + "log.rdl"), Fixture("two_entries.rdl"));
}

}  // namespace

// The event of a report for Sentry-compatible services, made from real reports of the crash
// battery probe: a fault in a worker thread (signal_report.txt) and a C++ exception thrown
// through the GOT (throw_report.txt), their module folders moved to /opt/probe.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "reporter/handling/log/entry_items.h"
#include "reporter/handling/report/bug_report.h"
#include "reporter/handling/report/call_stack_section.h"
#include "reporter/handling/report/modules_section.h"
#include "reporter/handling/report/report_texts.h"
#include "reporter/outputs/sentry/debug_id.h"
#include "reporter/outputs/sentry/report_date.h"
#include "reporter/outputs/sentry/sentry_event.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using Json = nlohmann::json;
using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// Reads a file from the fixtures folder beside this source, found through __FILE__, so the source
// tree must be present where the tests run.
std::string Fixture(const std::string& name) {
    return ReadAll((std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string());
}

// The event as the service reads it: the JSON must parse as it stands.
Json EventOf(std::string_view report, const SentryEventFacts& facts = {}) {
    // Json::parse throws on malformed text, so every test built on this helper also proves the
    // event is valid JSON; its event_id must also repeat the id returned beside it.
    const SentryEvent event = MakeSentryEvent(report, facts);
    Json json = Json::parse(event.json);
    EXPECT_EQ(json.at("event_id"), event.eventId);
    return json;
}

const Json& Exception(const Json& event) {
    // at() throws when the exception list or its first value is missing, and that fails the
    // calling test.
    return event.at("exception").at("values").at(0);
}

const Json& ExceptionFrames(const Json& event) {
    return Exception(event).at("stacktrace").at("frames");
}

// The report with its call-stack table made of `entries`.
std::string WithCallStack(std::string report,
                          const std::vector<capture::StackTableEntry>& entries) {
    // Replaces the text from the call-stack heading up to, but not including, the modules heading,
    // so both headings must be in the report in that order.
    const std::size_t start = report.find("Call Stack Information:");
    const std::size_t end = report.find("Modules Information:");
    return report.replace(start, end - start,
                          capture::CallStackSectionText(entries, capture::DefaultReportText));
}

capture::StackTableEntry Row(std::uint64_t address, const char* procedure, int line) {
    // Every row shares one module and one unit; only the address, procedure and line vary between
    // rows.
    capture::StackTableEntry entry;
    entry.address = address;
    entry.module = "crash_battery_probe";
    entry.unit = "orders.cpp";
    entry.procedure = procedure;
    entry.line = line;
    return entry;
}

capture::StackTableEntry FirstOfGroup(capture::StackTableEntry entry, std::string header,
                                      std::uint32_t threadId = 0) {
    // Thread id 0 is the default for groups that belong to no thread, such as the leak groups
    // below.
    entry.firstOfGroup = true;
    entry.groupHeader = std::move(header);
    entry.threadId = threadId;
    return entry;
}

// The report with its modules table replaced by `modulesSection`.
std::string WithModules(std::string report, const std::string& modulesSection) {
    // The same kind of cut as WithCallStack, from the modules heading up to the processes heading.
    const std::size_t start = report.find("Modules Information:");
    const std::size_t end = report.find("Processes Information:");
    return report.replace(start, end - start, modulesSection);
}

std::string ModulesTable(const std::vector<capture::ModuleRecord>& modules) {
    // Rendered by the capture code's own section writer with the default texts, so the table reads
    // as a real report's would.
    return capture::ModulesSectionText(modules, capture::DefaultReportText, true);
}

// What binutils' readelf prints with `option` about `path`.
std::string Readelf(const char* option, const std::string& path) {
    // Runs the binutils tool from the root folder and returns what it printed; the tests need it
    // at this path.
    return rudevudid::testing::RunProcess("/usr/bin/readelf", {option, path}, "/").output;
}

// The build id of `path` as binutils reads it.
std::string ReadelfBuildId(const std::string& path) {
    const std::string notes = Readelf("-n", path);
    const std::size_t label = notes.find("Build ID: ");
    EXPECT_NE(label, std::string::npos) << notes;
    // "Build ID: " is ten characters, hence the + 10, and the id runs to the end of that line. A
    // missing label records a failure and yields an empty id.
    return label == std::string::npos
               ? ""
               : notes.substr(label + 10, notes.find('\n', label) - label - 10);
}

// The span of the loadable segments of `path` in memory, as binutils lists them.
std::uint64_t ReadelfImageSize(const std::string& path) {
    std::istringstream headers(Readelf("-lW", path));
    std::uint64_t low = UINT64_MAX;
    std::uint64_t high = 0;
    for (std::string line; std::getline(headers, line);) {
        std::istringstream fields(line);
        std::string type, offset, virtualAddress, physicalAddress, fileSize, memorySize;
        // With -lW each program header is one row: type, offset, virtual address, physical
        // address, file size and memory size, in hex. On any other line the type is not LOAD, so
        // the line is skipped.
        fields >> type >> offset >> virtualAddress >> physicalAddress >> fileSize >> memorySize;
        if (type == "LOAD") {
            const std::uint64_t start = std::stoull(virtualAddress, nullptr, 16);
            low = std::min<std::uint64_t>(low, start);
            high = std::max<std::uint64_t>(high, start + std::stoull(memorySize, nullptr, 16));
        }
    }
    // This is the span from the lowest segment start to the highest segment end: segments at 0x0
    // of size 0x1000 and at 0x3000 of size 0x500 give 0x3500.
    return high - low;
}

std::vector<std::uint8_t> BytesOfHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    // Reads two digits at a time: "0a0b" gives {0x0a, 0x0b}. An odd trailing digit is dropped, and
    // an empty string gives no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

const Json* ImageOf(const Json& event, const std::string& file) {
    for (const Json& image : event.at("debug_meta").at("images")) {
        if (image.at("code_file") == file) {
            return &image;
        }
    }
    // Null when no image names that file.
    return nullptr;
}

TEST(SentryEventTest, FramesRunFromTheOutermostCallToTheFailingOne) {
    const Json event = EventOf(Fixture("signal_report.txt"));
    const Json& stacktrace = Exception(event).at("stacktrace");
    EXPECT_EQ(stacktrace.at("instruction_addr_adjustment"), "none");
    const Json& frames = stacktrace.at("frames");
    ASSERT_EQ(frames.size(), 3u);
    // The table's first row is the failing frame: it comes last.
    const Json& failing = frames.back();
    EXPECT_EQ(failing.at("function"), "TouchNothing");
    EXPECT_EQ(failing.at("filename"), "crash_battery_probe.cpp");
    EXPECT_EQ(failing.at("lineno"), 99);
    EXPECT_EQ(failing.at("instruction_addr"), "0x5613d88e4637");
    EXPECT_EQ(failing.at("package"), "/opt/probe/crash_battery_probe");
    EXPECT_EQ(failing.at("in_app"), true);
    const Json& outermost = frames.front();
    EXPECT_EQ(outermost.at("function"), "__GI___clone3");
    EXPECT_EQ(outermost.at("filename"), "clone3.S");
    EXPECT_EQ(outermost.at("lineno"), 81);
    EXPECT_EQ(outermost.at("package"), "/lib/x86_64-linux-gnu/libc.so.6");
    // A library under the system's lib folder is not the program's code, so its frame is not
    // in_app.
    EXPECT_EQ(outermost.at("in_app"), false);
    // The three frames in order are clone3, start_thread and then the failing call.
    EXPECT_EQ(frames.at(1).at("function"), "start_thread");
}

TEST(SentryEventTest, InlinedCallsAndSymbolsAloneAreFramesOfTheirOwn) {
    const Json frames = ExceptionFrames(EventOf(Fixture("throw_report.txt")));
    // Seven frames, outermost first; main sits at index 3 and its inlined call at index 4.
    ASSERT_EQ(frames.size(), 7u);
    // "operator() (inlined)" stands above "main" in the table, at the same address: the inlined
    // call is the inner of the two.
    const Json& main = frames.at(3);
    const Json& inlined = frames.at(4);
    EXPECT_EQ(main.at("function"), "main");
    EXPECT_EQ(main.at("lineno"), 161);
    EXPECT_EQ(inlined.at("function"), "function<int()>::operator()");
    EXPECT_EQ(inlined.at("filename"), "std_function.h");
    EXPECT_EQ(inlined.at("lineno"), 591);
    // Both frames carry the one address the table gives them, so they differ only in function,
    // file and line.
    EXPECT_EQ(inlined.at("instruction_addr"), main.at("instruction_addr"));
    EXPECT_EQ(frames.at(5).at("function"), "ThrowThroughGot");
    // A library outside the system's folders is the program's own code.
    EXPECT_EQ(frames.back().at("package"), "/opt/probe/libno_plt_thrower.so");
    EXPECT_EQ(frames.back().at("in_app"), true);
    // "_start+0x1b": known by its symbol alone, starting 0x1b bytes before the address.
    const Json& start = frames.front();
    EXPECT_EQ(start.at("function"), "_start");
    EXPECT_EQ(start.at("instruction_addr"), "0x558af48c452b");
    // 0x…452b minus 0x1b is 0x…4510, the start of the symbol.
    EXPECT_EQ(start.at("symbol_addr"), "0x558af48c4510");
    // With only a symbol known, the frame has no file or line keys at all, rather than empty ones.
    EXPECT_FALSE(start.contains("filename"));
    EXPECT_FALSE(start.contains("lineno"));
}

TEST(SentryEventTest, EveryThreadOfTheReportIsAThread) {
    const Json event = EventOf(Fixture("signal_report.txt"));
    const Json& threads = event.at("threads").at("values");
    // Two threads: the failing worker and main.
    ASSERT_EQ(threads.size(), 2u);
    const Json& failed = threads.at(0);
    // The failing thread comes first and is the only one marked both crashed and current.
    EXPECT_EQ(failed.at("id"), 25544);
    EXPECT_EQ(failed.at("crashed"), true);
    EXPECT_EQ(failed.at("current"), true);
    EXPECT_FALSE(failed.contains("stacktrace"));  // the exception carries it
    // The exception's thread_id matches the failing thread's entry, whose frames it holds.
    EXPECT_EQ(Exception(event).at("thread_id"), 25544);
    const Json& main = threads.at(1);
    EXPECT_EQ(main.at("id"), 25541);
    EXPECT_EQ(main.at("name"), "main");
    EXPECT_EQ(main.at("crashed"), false);
    EXPECT_EQ(main.at("current"), false);
    const Json& frames = main.at("stacktrace").at("frames");
    // The main thread keeps its own frames, ordered outermost first like the exception's: _start
    // at the front and the futex wait it blocks in at the back.
    ASSERT_EQ(frames.size(), 10u);
    EXPECT_EQ(frames.front().at("function"), "_start");
    EXPECT_EQ(frames.back().at("function"), "__futex_abstimed_wait_common64");
    EXPECT_EQ(frames.at(6).at("function"), "thread::join");
    // A frame known by a symbol plus an offset also carries the start address of that symbol.
    EXPECT_EQ(frames.at(6).at("symbol_addr"), "0x7fb1f44d4500");
}

// Groups of leaked blocks and saved stacks of calling threads are no threads of their own: the
// first group of leaks is the exception's stack, the others stay with the event as extra data;
// another thread's stack never passes for the failing one's.
TEST(SentryEventTest, StacksThatAreNotThreadsStayWithTheEvent) {
    const auto& texts = capture::DefaultReportText;
    // Two leak groups: the first has two rows, NewOrder above main, and the second has one row,
    // NewLine. Their thread ids stay 0.
    std::string leaks = WithCallStack(
        Fixture("throw_report.txt"),
        {FirstOfGroup(Row(0x1010, "NewOrder", 12), capture::LeakGroupHeader("", 64, 2, texts)),
         Row(0x1020, "main", 30),
         FirstOfGroup(Row(0x1030, "NewLine", 20),
                      capture::LeakGroupHeader("TLine", 48, 1, texts))});
    // Item 2.5 is the exception's type, and setting it makes this the report of a leak.
    ASSERT_TRUE(capture::SetItem(leaks, "2.5", "EMemoryLeak", "Type"));
    Json event = EventOf(leaks);
    Json frames = ExceptionFrames(event);
    ASSERT_EQ(frames.size(), 2u);
    // The first leak group becomes the exception's stack, and its first row, NewOrder, is the last
    // frame.
    EXPECT_EQ(frames.back().at("function"), "NewOrder");
    // No thread appears and the exception names none, since leak groups carry no thread.
    EXPECT_FALSE(event.contains("threads"));
    EXPECT_FALSE(Exception(event).contains("thread_id"));
    Json others = event.at("extra").at("other_stacks");
    ASSERT_EQ(others.size(), 1u);
    // The remaining group keeps its header text beside its frames.
    EXPECT_EQ(others.at(0).at("header"), capture::LeakGroupHeader("TLine", 48, 1, texts));
    EXPECT_EQ(others.at(0).at("frames").at(0).at("function"), "NewLine");

    // The first group is the exception's own thread, 41, named printer; the second is a calling
    // thread, 40.
    const std::string calling = WithCallStack(
        Fixture("throw_report.txt"),
        {FirstOfGroup(Row(0x2010, "PrintLabel", 7),
                      capture::ThreadGroupHeader(capture::ThreadGroupKind::kException, 41, "Normal",
                                                 "printer", false, texts),
                      41),
         FirstOfGroup(Row(0x2020, "StartPrinter", 3),
                      capture::ThreadGroupHeader(capture::ThreadGroupKind::kCalling, 40, "Normal",
                                                 "", true, texts),
                      40)});
    event = EventOf(calling);
    frames = ExceptionFrames(event);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.at(0).at("function"), "PrintLabel");
    const Json& threads = event.at("threads").at("values");
    // Only thread 41 is listed; the calling thread's stack goes to other_stacks instead of
    // becoming a thread.
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.at(0).at("id"), 41);
    EXPECT_EQ(threads.at(0).at("name"), "printer");
    others = event.at("extra").at("other_stacks");
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others.at(0).at("frames").at(0).at("function"), "StartPrinter");

    // The failing thread's stack could not be read: the first group is another thread's.
    const std::string unread =
        WithCallStack(Fixture("throw_report.txt"),
                      {FirstOfGroup(Row(0x3010, "WaitForOrders", 9),
                                    capture::ThreadGroupHeader(capture::ThreadGroupKind::kRunning,
                                                               50, "Normal", "", true, texts),
                                    50)});
    event = EventOf(unread);
    // With no group for the failing thread, the exception has no stacktrace at all rather than
    // borrowing thread 50's.
    EXPECT_FALSE(Exception(event).contains("stacktrace"));
    ASSERT_EQ(event.at("threads").at("values").size(), 1u);
    // Thread 50 is still listed, not crashed, and keeps its frames in its own entry.
    EXPECT_EQ(event.at("threads").at("values").at(0).at("crashed"), false);
    EXPECT_EQ(
        event.at("threads").at("values").at(0).at("stacktrace").at("frames").at(0).at("function"),
        "WaitForOrders");
}

TEST(SentryEventTest, DebugIdsAreTheBuildIdReadAsAGuid) {
    static constexpr struct {
        const char* buildId;
        const char* debugId;
    } kCases[] = {
        // The example of the format's documentation.
        {"68220ae2c65d65c1b6aaa12fa6765a6ec2f5f434", "e20a2268-5dc6-c165-b6aa-a12fa6765a6e"},
        {"000102030405060708090a0b0c0d0e0f", "03020100-0504-0706-0809-0a0b0c0d0e0f"},
        // A short build id is padded with zeros.
        {"0102030405060708", "04030201-0605-0807-0000-000000000000"},
        {"", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.buildId);
        // The first three fields are the first 4, 2 and 2 bytes reversed, and the last 8 bytes
        // stay as they are: bytes 00..0f give 03020100-0504-0706 and then 0809-0a0b0c0d0e0f. Only
        // 16 bytes are used, so the 20-byte id loses its last four. Eight bytes are padded with
        // eight zero bytes, and no bytes give an empty id.
        const std::vector<std::uint8_t> bytes = BytesOfHex(c.buildId);
        EXPECT_EQ(DebugIdFromBuildId(bytes), c.debugId);
        // LowerHexBytes turns the bytes back into the lowercase text they came from, so both
        // directions are checked for each case.
        EXPECT_EQ(LowerHexBytes(bytes), c.buildId);
    }
}

TEST(SentryEventTest, ModuleImagesCarryTheBuildIdAndSizeOfTheirFiles) {
    // These are the modules loaded into this test process, so the event describes real files on
    // this machine.
    const std::vector<capture::ModuleRecord> modules = capture::LoadedModules();
    const Json event = EventOf(WithModules(Fixture("signal_report.txt"), ModulesTable(modules)));
    // One image for each module row.
    EXPECT_EQ(event.at("debug_meta").at("images").size(), modules.size());
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const auto record = std::find_if(modules.begin(), modules.end(), [&](const auto& module) {
        // A module's file is its path and name joined with a slash; the running executable is
        // found by comparing that with the resolved /proc/self/exe.
        return module.path + "/" + module.name == self;
    });
    ASSERT_NE(record, modules.end());
    const Json* image = ImageOf(event, self);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->at("type"), "elf");
    EXPECT_EQ(image->at("arch"), "x86_64");
    char handle[24];
    // Prints "0x" and then lowercase hex with no padding: at most 18 characters plus the
    // terminator, which fits in 24.
    std::snprintf(handle, sizeof handle, "0x%llx", static_cast<unsigned long long>(record->handle));
    EXPECT_EQ(image->at("image_addr"), handle);
    const std::string buildId = ReadelfBuildId(self);
    EXPECT_EQ(image->at("code_id"), buildId);
    EXPECT_EQ(image->at("debug_id"), DebugIdFromBuildId(BytesOfHex(buildId)));
    // image_size is the span of the loadable segments, checked against ReadelfImageSize.
    EXPECT_EQ(image->at("image_size"), ReadelfImageSize(self));
}

// A module file is read only while it is still the file that ran: a rebuilt program would send
// the service after the debug file of other code.
TEST(SentryEventTest, AModuleFileThatIsNotTheOneThatRanGivesNoIdentity) {
    TempFolder folder;
    const std::string copy = folder.Path() + "probe";
    // The copy has the running program's bytes, so only its size, its time or the type of file can
    // set it apart from the record.
    std::filesystem::copy_file("/proc/self/exe", copy);
    ASSERT_EQ(::mkfifo((folder.Path() + "fifo").c_str(), 0600), 0);
    // Starts from the live record of this executable, so each case keeps its real handle and other
    // fields; only name, path, size and time change below.
    const capture::ModuleRecord live = [&] {
        for (capture::ModuleRecord module : capture::LoadedModules()) {
            if (module.path + "/" + module.name == std::filesystem::canonical("/proc/self/exe")) {
                return module;
            }
        }
        return capture::ModuleRecord{};
    }();
    struct stat status {};
    ASSERT_EQ(::stat(copy.c_str(), &status), 0);
    // The copy's own modification time in the report's format, so the first case matches the file
    // exactly.
    const std::string modified = capture::ModuleFileTime(status.st_mtime);

    static constexpr struct {
        const char* name;
        std::int64_t sizeChange;
        bool otherTime;
        bool identified;
    } kCases[] = {
        {"probe", 0, false, true},    {"probe", 1, false, false},  // the size differs
        {"probe", 0, true, false},                                 // so does the modification time
        {"missing", 0, false, false},                              // gone
        {"fifo", 0, false, false},  // never opened for reading: it would wait for a writer
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.sizeChange) + " " +
                     std::to_string(c.otherTime));
        capture::ModuleRecord record = live;
        record.name = c.name;
        // The folder path ends with a separator and the event joins path and name with "/", so the
        // last character is dropped.
        record.path = folder.Path().substr(0, folder.Path().size() - 1);
        // In the second case, one byte more than the file is enough to refuse it.
        record.size = static_cast<std::uint64_t>(status.st_size + c.sizeChange);
        record.modified = c.otherTime ? "2001-01-01 00:00:00" : modified;
        const Json event =
            EventOf(WithModules(Fixture("signal_report.txt"), ModulesTable({record})));
        const Json* image = ImageOf(event, record.path + "/" + record.name);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->contains("code_id"), c.identified);
        EXPECT_EQ(image->contains("debug_id"), c.identified);
        // The three keys come together: a file gives all of them or none.
        EXPECT_EQ(image->contains("image_size"), c.identified);
    }
}

TEST(SentryEventTest, LevelAndMechanismFollowTheExceptionAndWhatTheDeliveryKnows) {
    enum Fact { kUnknown, kNo, kYes };
    static constexpr struct {
        const char* className;
        Fact fatal;
        Fact handled;
        const char* level;
        const char* mechanism;
        int signal;
        const char* signalName;
        bool handledResult;
    } kCases[] = {
        {"EAccessViolation", kUnknown, kUnknown, "fatal", "signalhandler", 11, "SIGSEGV", false},
        {"EStackOverflow", kUnknown, kUnknown, "fatal", "signalhandler", 11, "SIGSEGV", false},
        {"EBusError", kUnknown, kUnknown, "fatal", "signalhandler", 7, "SIGBUS", false},
        {"EDivByZero", kUnknown, kUnknown, "fatal", "signalhandler", 8, "SIGFPE", false},
        {"EInvalidOp", kUnknown, kUnknown, "fatal", "signalhandler", 8, "SIGFPE", false},
        {"EPrivilege", kUnknown, kUnknown, "fatal", "signalhandler", 4, "SIGILL", false},
        {"EAbnormalTermination", kUnknown, kUnknown, "fatal", "signalhandler", 6, "SIGABRT", false},
        {"std::runtime_error", kUnknown, kUnknown, "error", "cplusplus", 0, "", true},
        {"EFrozenApplication", kUnknown, kUnknown, "error", "freeze", 0, "", true},
        {"EMemoryLeak", kUnknown, kUnknown, "error", "memory_error", 0, "", true},
        {"EMultiFree", kUnknown, kUnknown, "error", "memory_error", 0, "", true},
        {"EMemoryOverrun", kUnknown, kUnknown, "error", "memory_error", 0, "", true},
        // What the delivery knows wins: a throw that ends the program, a fault it survived.
        {"std::runtime_error", kYes, kNo, "fatal", "cplusplus", 0, "", false},
        {"std::runtime_error", kYes, kUnknown, "fatal", "cplusplus", 0, "", false},
        {"EAccessViolation", kNo, kYes, "error", "signalhandler", 11, "SIGSEGV", true},
    };
    // kUnknown leaves the fact unset, so the event falls back on the exception's class; kNo and
    // kYes set false and true.
    const auto fact = [](Fact value) {
        return value == kUnknown ? std::nullopt : std::optional<bool>(value == kYes);
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.fatal) + " " +
                     std::to_string(c.handled));
        std::string report = Fixture("throw_report.txt");
        // Only item 2.5 changes and the rest is the throw fixture's, so in the unknown cases the
        // class alone sets level and mechanism.
        ASSERT_TRUE(capture::SetItem(report, "2.5", c.className, "Type"));
        SentryEventFacts facts;
        facts.fatal = fact(c.fatal);
        facts.handled = fact(c.handled);
        const Json event = EventOf(report, facts);
        EXPECT_EQ(event.at("level"), c.level);
        EXPECT_EQ(Exception(event).at("type"), c.className);
        const Json& mechanism = Exception(event).at("mechanism");
        EXPECT_EQ(mechanism.at("type"), c.mechanism);
        // Here handled is the opposite of fatal in every case: a signal class with nothing known
        // is fatal and unhandled, and fatal set to yes forces handled to false even when handled
        // is unknown.
        EXPECT_EQ(mechanism.at("handled"), c.handledResult);
        if (c.signal != 0) {
            EXPECT_EQ(mechanism.at("meta").at("signal").at("number"), c.signal);
            EXPECT_EQ(mechanism.at("meta").at("signal").at("name"), c.signalName);
        } else {
            // Classes without a signal carry no meta object at all.
            EXPECT_FALSE(mechanism.contains("meta"));
        }
    }
}

TEST(SentryEventTest, TheServiceGroupsEventsByTheBugIdentifierAlone) {
    const std::string report = Fixture("signal_report.txt");
    const SentryEvent first = MakeSentryEvent(report);
    const SentryEvent second = MakeSentryEvent(report);
    // Both events come from the same report text.
    for (const SentryEvent* event : {&first, &second}) {
        const Json json = Json::parse(event->json);
        // The fingerprint is the bug identifier alone, so the two events group together however
        // else they differ.
        EXPECT_EQ(json.at("fingerprint"), Json::array({"2A2D"}));
        EXPECT_EQ(json.at("tags").at("bug_id"), "2A2D");
        EXPECT_EQ(json.at("tags").at("exception_class"), "EAccessViolation");
        EXPECT_EQ(event->eventId.size(), 32u);
        EXPECT_EQ(event->eventId.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // Each call draws a new id of 32 lowercase hex digits, so the same report sent twice gives two
    // distinct events.
    EXPECT_NE(first.eventId, second.eventId);
}

TEST(SentryEventTest, TheReportsFactsBecomeTheEventsFields) {
    const Json event = EventOf(Fixture("signal_report.txt"));
    // The report date holds whole seconds, so the milliseconds print as .000.
    EXPECT_EQ(event.at("timestamp"), "2026-12-13T09:03:51.000Z");
    EXPECT_EQ(event.at("platform"), "native");
    EXPECT_EQ(event.at("release"), "crash_battery_probe@1.0");
    EXPECT_EQ(event.at("server_name"), "vm");
    EXPECT_EQ(Exception(event).at("value"),
              "Access violation at address 00005613D88E4637. Write of address "
              "0000000000000000.");
    EXPECT_EQ(event.at("user"), Json({{"id", "root"}, {"name", "root"}}));
    const Json& contexts = event.at("contexts");
    EXPECT_EQ(contexts.at("os").at("name"), "Linux");
    EXPECT_EQ(contexts.at("os").at("kernel_version"), "6.18.44-fc-v1607");
    EXPECT_EQ(contexts.at("os").at("raw_description"), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(contexts.at("device").at("arch"), "x86_64");
    // The report gives 24105 MiB and the event carries bytes: 24105 * 1048576 = 25275924480.
    EXPECT_EQ(contexts.at("device").at("memory_size"), 24105ull * 1024 * 1024);
    EXPECT_EQ(contexts.at("device").at("free_storage"), 78748225372ull);  // 73.34 GiB
    EXPECT_EQ(contexts.at("device").at("cpu_description"), "Intel(R) Xeon(R) Processor");
    // The key is left out rather than sent empty.
    EXPECT_FALSE(contexts.at("device").contains("screen_resolution"));  // no display
    EXPECT_EQ(contexts.at("app").at("app_name"), "crash_battery_probe");
    EXPECT_EQ(contexts.at("app").at("app_start_time"), "2026-12-13T09:03:50.000Z");
    EXPECT_EQ(contexts.at("runtime").at("version"), "6.0.6");
    const Json& registers = Exception(event).at("stacktrace").at("registers");
    // Registers are 0x plus lowercase hex without padding, so a zero register reads 0x0.
    EXPECT_EQ(registers.at("rip"), "0x5613d88e4637");
    EXPECT_EQ(registers.at("rax"), "0x0");
    EXPECT_EQ(registers.at("r15"), "0x7fb1f1dfe000");
    // The rest of the report, for the people who read the event.
    const Json& extra = event.at("extra");
    // Report items keep their number and name as the key, inside an object named after their
    // section.
    EXPECT_EQ(extra.at("Exception").at("2.7 ID"), "2A2D");
    EXPECT_TRUE(extra.at("User")
                    .at("3.5 Privileges")
                    .get<std::string>()
                    .starts_with("cap_chown\r\ncap_dac_override\r\n"));
    EXPECT_EQ(extra.at("Network").at("7.1 IP Address"), "192.0.2.2");
    // Disassembly and CPU lines are sent as arrays of their lines; the failing instruction is the
    // fourth line.
    EXPECT_EQ(extra.at("assembler").at(3),
              "00005613d88e4637  mov     dword ptr [rax], $00000001     ; <-- EXCEPTION");
    EXPECT_EQ(extra.at("cpu").at(2), "RAX: 0000000000000000   RDI: 00005613e3f53f40");
}

TEST(SentryEventTest, TheUserAndTheStepsComeFromTheDialogElseFromTheReport) {
    std::string report = Fixture("throw_report.txt");
    ASSERT_TRUE(capture::SetItem(report, "3.3", "zeca@example.org", "Email"));
    // The custom and steps sections are inserted just before the call-stack heading, each followed
    // by a CRLF.
    const std::size_t callStack = report.find("Call Stack Information:");
    report.insert(
        callStack,
        capture::CustomSectionText("shelf=B4\r\nbatch=7", capture::DefaultReportText) + "\r\n" +
            capture::StepsSectionText("Printed the label twice", capture::DefaultReportText) +
            "\r\n");

    Json event = EventOf(report);
    EXPECT_EQ(event.at("user").at("email"), "zeca@example.org");
    EXPECT_EQ(event.at("extra").at("steps"), "Printed the label twice");
    // The custom section is keyed by its default title text, and its lines become items numbered
    // 8.1 and 8.2.
    EXPECT_EQ(event.at("extra").at(capture::DefaultReportText(91)),
              Json({{"8.1 shelf", "B4"}, {"8.2 batch", "7"}}));

    SentryEventFacts facts;
    // When set, facts from the dialog replace the report's email and steps.
    facts.userEmail = "ana@example.org";
    facts.userSteps = "Opened the order\r\nPrinted";
    event = EventOf(report, facts);
    EXPECT_EQ(event.at("user").at("email"), "ana@example.org");
    EXPECT_EQ(event.at("extra").at("steps"), "Opened the order\r\nPrinted");
}

// Reports written without optional sections, with hidden items, by older versions or with
// bytes that are not UTF-8 still give events the service accepts.
TEST(SentryEventTest, AnyLoggedReportGivesAValidEvent) {
    std::string notUtf8 = Fixture("throw_report.txt");
    ASSERT_TRUE(capture::SetItem(notUtf8, "2.6", "caf\xE9 \xFF\xFE", "Message"));
    // The least a report can hold: a version line, an exception type and an empty call-stack
    // table.
    const std::string bare =
        "RudevuDid 6.0.6\r\n\r\nException:\r\n----------------\r\n  2.5 Type: EAbort\r\n\r\n"
        "Call Stack Information:\r\n-----\r\n|Address|\r\n-----\r\n-----\r\n\r\n";
    static constexpr const char* kOlder[] = {"old_version.rdl", "two_entries.rdl"};
    // The empty string counts as a report too.
    std::vector<std::string> reports = {notUtf8, bare, ""};
    for (const char* name : kOlder) {
        // The capture fixtures lie two folders up from this file's folder, under capture.
        const std::string log =
            ReadAll((std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() /
                     "capture" / "fixtures" / name)
                        .string());
        // Only the text before the first run of four CRLFs is used.
        reports.push_back(log.substr(0, log.find("\r\n\r\n\r\n\r\n")));
    }
    for (const std::string& report : reports) {
        SCOPED_TRACE(report.substr(0, 200));
        const Json event = EventOf(report);
        EXPECT_EQ(event.at("platform"), "native");
        // The level is one of these two values whatever the report lacks.
        EXPECT_TRUE(event.at("level") == "error" || event.at("level") == "fatal");
        EXPECT_FALSE(Exception(event).at("type").get<std::string>().empty());
        // debug_meta.images stays an array even when the report lists no modules.
        EXPECT_TRUE(event.at("debug_meta").at("images").is_array());
        if (Exception(event).contains("stacktrace")) {
            EXPECT_FALSE(ExceptionFrames(event).empty());
        }
    }
    // \xE9, \xFF and \xFE each become one three-byte sequence: one before the space and two after
    // it.
    EXPECT_EQ(Exception(EventOf(notUtf8)).at("value"), "caf\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD");
}

// A log cut short or missing a line (a disk that filled up, an edited log) still gives events:
// every cut of a report and the report without each one of its lines.
TEST(SentryEventTest, CutAndShortenedReportsGiveValidEvents) {
    for (const char* name : {"signal_report.txt", "throw_report.txt"}) {
        const std::string report = Fixture(name);
        // Takes a prefix at every 53rd byte, starting with the empty one.
        for (std::size_t cut = 0; cut < report.size(); cut += 53) {
            SCOPED_TRACE(std::string(name) + " cut at " + std::to_string(cut));
            ASSERT_NO_THROW(Json::parse(MakeSentryEvent(report.substr(0, cut)).json));
        }
        for (std::size_t line = 0; line < report.size();) {
            const std::size_t end = report.find("\r\n", line);
            // The last line may lack its CRLF, in which case it runs to the end of the report.
            const std::size_t next = end == std::string::npos ? report.size() : end + 2;
            SCOPED_TRACE(std::string(name) + " without " + report.substr(line, next - line));
            // Each line is removed together with its CRLF.
            ASSERT_NO_THROW(
                Json::parse(MakeSentryEvent(report.substr(0, line) + report.substr(next)).json));
            line = next;
        }
    }
}

TEST(SentryEventTest, ReportDatesAreReadWithTheirZone) {
    static constexpr struct {
        const char* date;
        std::int64_t seconds;  // -1: not a report date
    } kCases[] = {
        {"Sun, 13 Dec 2026 09:03:51 +0000", 1797152631},
        {"Sun, 13 Dec 2026 10:03:51 +0100", 1797152631},
        {"Sun, 13 Dec 2026 04:03:51 -0500", 1797152631},
        {"Thu, 1 Jan 1970 00:00:00 +0000", 0},
        {"Tue, 29 Feb 2028 23:59:59 +0000", 1835481599},
        {"Sat, 29 Feb 2025 12:00:00 +0000", -1},  // no such day
        {"Sun, 13 Dez 2026 09:03:51 +0000", -1},
        {"Sun, 13 Dec 2026 9:03:51 +0000", -1},
        {"Sun, 13 Dec 2026 09:03:51", -1},
        {"Sun, 13 Dec 2026 24:00:00 +0000", -1},
        {"Sun, -3 Dec 2026 09:03:51 +0000", -1},
        {"", -1},
    };
    // The offset is subtracted from local time: 10:03:51 +0100 and 04:03:51 -0500 both give
    // 09:03:51 UTC, and so the same seconds.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.date);
        const std::optional<std::int64_t> seconds = ReportDateSeconds(c.date);
        // Rejected are a day the month lacks that year, an unknown month, a one-digit hour, a
        // missing zone, hour 24, a negative day and empty text; a one-digit day is accepted.
        if (c.seconds < 0) {
            EXPECT_FALSE(seconds.has_value());
        } else {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

}  // namespace
}  // namespace rudevudid::delivery

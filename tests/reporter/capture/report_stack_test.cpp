// A real exception of this program, traced by the stack tracer where it is thrown, reported,
// saved in a log and read back.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reporter/capture/current_stack.h"
#include "reporter/capture/stack/address_resolver.h"
#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/handling/log/log_file.h"
#include "reporter/handling/log/log_xml.h"
#include "reporter/handling/report/report_builder.h"
#include "reporter/handling/report/stack_table_entries.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

// The trace is taken where the exception is thrown, as the reporter does before the stack
// unwinds.
struct Failure {
    // The trace is filled inside TraceAndThrow just before the throw and read by the test after
    // the catch. Being static lets it outlive the frames that the throw unwinds.
    static inline std::unique_ptr<TRurudoStackList> trace;
    // The resolver must be set before PrintOrder runs, since TraceAndThrow dereferences it.
    static inline AddressResolver* resolver = nullptr;
    // Holds the source line of the call in PrintOrder, which the Number attribute in the log's XML
    // must equal.
    static inline int line = 0;

    // Kept out of line so that it has its own frame and PrintOrder appears as a real caller in the
    // trace.
    [[gnu::noinline]] static void TraceAndThrow() {
        std::uintptr_t position;
        // Reads the x86-64 stack pointer. Together with CurrentStackTop it bounds the stack that
        // the tracer walks.
        asm volatile("mov %%rsp, %0" : "=r"(position));
        ProcessMemory memory;
        TraceRequest request;
        request.stackPosition = position;
        request.stackTop = CurrentStackTop();
        request.threadId = static_cast<std::uint32_t>(::gettid());
        // The tracing must happen before the throw: once the exception unwinds, PrintOrder's frame
        // and its return address are gone.
        trace = CreateAndTrace(request, memory, *resolver);
        throw std::runtime_error("Out of paper");
    }
    // clang-format off
    [[gnu::noinline]] static void PrintOrder() {
        line = __LINE__; TraceAndThrow();
        // Because something follows the call, TraceAndThrow cannot be entered by a tail jump, and
        // PrintOrder stays on the stack.
        asm volatile("" ::: "memory");
    }
    // clang-format on
};

TEST(ReportOfARealException, ShowsTheThrowingProcedureWithItsFileAndLine) {
    ProcessMemory memory;
    ModuleRegistry modules(memory, [](const std::string&) { return std::nullopt; });
    ProcessAddressResolver resolver(modules);
    // Must precede PrintOrder, whose trace dereferences this pointer.
    Failure::resolver = &resolver;
    ReportInputs inputs;
    try {
        Failure::PrintOrder();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        inputs.facts.type = "std::runtime_error";
        inputs.facts.message = error.what();
    }
    ASSERT_TRUE(Failure::trace);
    const auto thread = static_cast<std::uint32_t>(::gettid());
    // The rows are built from the trace taken at the throw; the thread id passed here is the one
    // the exception-thread header below must show.
    inputs.stack =
        StackTableEntries(*Failure::trace, 0, thread, ProcessThreadFacts, DefaultReportText);
    ASSERT_FALSE(inputs.stack.empty());
    inputs.facts.id = "0A0B0C0D";
    // Switching on every general item is what puts the message and id into the report, read back
    // below as items 2.6 and 2.7.
    inputs.items.set();
    inputs.exceptionTime = std::time(nullptr);
    // The callback turns any section that fails while the report is built into a test failure
    // naming the section.
    const std::string report = MakeBugReport(inputs, [](int section, const std::string& message) {
        ADD_FAILURE() << section << ": " << message;
    });
    EXPECT_NE(report.find("|*Exception Thread: ID=" + std::to_string(thread) + "; Priority="),
              std::string::npos)
        << report;

    rudevudid::testing::TempFolder folder;
    {
        TLogFile log(folder.Path() + "app.rdl", false);
        log.AddEntry(report, 32);
        log.FlushLog();
    }
    const TLogFile log(folder.Path() + "app.rdl", true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "Out of paper");
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "0A0B0C0D");
    const std::string xml = log.LogXml();
    // The module, unit, class, procedure and line must all come from resolving the traced return
    // address within this test binary. A trace that started in the wrong frame or lost PrintOrder
    // would fail here.
    EXPECT_NE(xml.find("Module=\"reporter_capture_report_stack_test\" "
                       "Unit=\"report_stack_test.cpp\" Class=\"Failure\" "
                       "Procedure=\"PrintOrder\" Number=\"" +
                       std::to_string(Failure::line) + "\""),
              std::string::npos)
        << report;
}

// A stack whose first entry runs two inlined calls, as the resolver gives it.
struct InlinedStack {
    TRurudoModuleInfo module;
    TRurudoStackList stack;
    static constexpr std::uint32_t kThread = 4242;

    // Both addresses lie above the module handle 0x400000, and the file name's directory is
    // dropped in the rows' Module column.
    InlinedStack() {
        module.handle = 0x400000;
        module.fileName = "/opt/shop/shelf_label";
        // The first entry carries two inlined calls in the order they must appear as rows,
        // innermost PrintLabel first. Add returns the stored entry so its inlined list can be set
        // after it is appended.
        Add(0x401234, "main.cpp", "main", 12, 1).inlined = {{"label.h", "", "PrintLabel", 6, 2},
                                                            {"main.cpp", "Queue", "Next", 30, 4}};
        Add(0x401500, "start.cpp", "Start", 3, 0);
    }

    StackEntry& Add(std::uintptr_t address, const char* unit, const char* procedure, int line,
                    int lineOffset) {
        // Every entry is a line entry of the same module and running thread. The stack takes
        // ownership through the moved pointer, and the reference returned is to that stored
        // element.
        auto entry = std::make_unique<StackEntry>();
        entry->kind = kKindLine;
        entry->module = &module;
        entry->threadId = kThread;
        entry->running = true;
        entry->address = address;
        entry->unit = unit;
        entry->procedure = procedure;
        entry->line = line;
        entry->lineOffset = lineOffset;
        stack.Append(std::move(entry));
        return stack[stack.size() - 1];
    }
};

// Gives the same priority name and empty class for every thread id.
ThreadFacts NoFacts(std::uint32_t) {
    return {"Normal", ""};
}

// Two stack entries become four rows, because each inlined call is a row of its own above its
// host. Inlined rows repeat the host's address, 0x401234, which is why the first three rows share
// it. Only the first row carries the group header.
TEST(CallStackTable, InlinedCallsAreMarkedRowsAboveTheFunctionThatRunsThem) {
    const InlinedStack inlined;
    const std::vector<StackTableEntry> rows =
        StackTableEntries(inlined.stack, 0, InlinedStack::kThread, NoFacts, DefaultReportText);
    struct Row {
        const char* procedure;
        const char* unit;
        int line;
        bool inlined;
        bool header;
    };
    static constexpr Row kRows[] = {
        {"PrintLabel (inlined)", "label.h", 6, true, true},
        {"Next (inlined)", "main.cpp", 30, true, false},
        {"main", "main.cpp", 12, false, false},
        {"Start", "start.cpp", 3, false, false},
    };
    ASSERT_EQ(rows.size(), std::size(kRows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kRows[i].procedure);
        EXPECT_EQ(rows[i].procedure, kRows[i].procedure);
        EXPECT_EQ(rows[i].unit, kRows[i].unit);
        EXPECT_EQ(rows[i].line, kRows[i].line);
        EXPECT_EQ(rows[i].inlined, kRows[i].inlined);
        EXPECT_EQ(!rows[i].groupHeader.empty(), kRows[i].header);
        EXPECT_EQ(rows[i].module, "shelf_label");
        EXPECT_EQ(rows[i].address, i < 3 ? 0x401234u : 0x401500u);
    }

    // The table keeps its columns; the mark stands in the procedure cell, and the log's XML
    // form takes the row as it stands.
    const std::string text = CallStackSectionText(rows, DefaultReportText);
    // The procedure column is 20 wide, the length of "PrintLabel (inlined)". "Next (inlined)" gets
    // 6 pad spaces and "main" 16, and the row order must be the two inlined rows before their
    // host.
    const std::size_t first = text.find("|PrintLabel (inlined)|");
    const std::size_t second = text.find("|Next (inlined)      |");
    const std::size_t host = text.find("|main                |");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, host);
    EXPECT_NE(host, std::string::npos) << text;

    ReportInputs inputs;
    inputs.facts.type = "std::invalid_argument";
    inputs.items.set();
    inputs.stack = rows;
    const std::string report = MakeBugReport(inputs, [](int, const std::string&) {});
    rudevudid::testing::TempFolder folder;
    {
        TLogFile log(folder.Path() + "app.rdl", false);
        log.AddEntry(report, 32);
        log.FlushLog();
    }
    const std::string xml = TLogFile(folder.Path() + "app.rdl", true).LogXml();
    // The "(inlined)" mark stays in the Procedure attribute, and lineOffset 2 becomes the Offset
    // attribute.
    EXPECT_NE(xml.find("Unit=\"label.h\" Class=\"\" Procedure=\"PrintLabel (inlined)\" "
                       "Number=\"6\" Offset=\"2\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("Unit=\"main.cpp\" Class=\"\" Procedure=\"main\" Number=\"12\""),
              std::string::npos);
}

// A protected inlined row read back with the names' key: the names are restored and the mark
// stays behind the procedure.
TEST(CallStackTable, AProtectedInlinedRowKeepsItsMarkInTheXml) {
    // The unit and procedure cells hold protected names ("?cAAA", "xBBB", "xCCC"). The Line cell
    // "6[2]" holds the line and, in brackets, its offset.
    const std::string table =
        "-----\r\n"
        "|Address|Module|Unit|Class|Procedure|Line|\r\n"
        "-----\r\n"
        "|1|m|?cAAA||xBBB (inlined)|6[2]|\r\n"
        "|1|m|?cAAA||xCCC|12[1]|\r\n"
        "-----";
    // Any key other than the three used here decodes to an empty string.
    const ProtectedNameDecoder decoder = [](std::string_view encoded) -> std::string {
        if (encoded == "AAA") {
            return "main";
        }
        return encoded == "BBB" ? "PrintLabel" : encoded == "CCC" ? "main" : "";
    };
    TXMLItem root("CallStack");
    // The table is read as an entry of version "6.0.6", the same version string a log entry
    // reports.
    AddCallStackXml(root, table, "6.0.6", decoder);
    const std::string xml = root.AsText();
    // The expected Unit shows "AAA" decoded to "main" and given ".cpp". The procedure's key before
    // the mark is decoded while " (inlined)" is kept after it.
    EXPECT_NE(xml.find("Unit=\"main.cpp\" Class=\"\" Procedure=\"PrintLabel (inlined)\" "
                       "Number=\"6\" Offset=\"2\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("Unit=\"main.cpp\" Class=\"\" Procedure=\"main\" Number=\"12\""),
              std::string::npos)
        << xml;
}

}  // namespace
}  // namespace rudevudid::capture

/*
 * Builds a full bug report with MakeBugReport from a really thrown exception and the thread's own
 * registers. It stores the report through TLogFile and reads items and XML back, checking that the
 * report's sections survive the round trip. A second test shows that with no report flags the
 * module, process, assembler and register parts are bare captions. The last test pins down how
 * BugIdentifier treats inlined calls, so identifiers already stored in logs keep matching.
 */
#include "reporter/handling/report/report_builder.h"

#include <gtest/gtest.h>
#include <ucontext.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "reporter/handling/log/log_file.h"
#include "reporter/handling/pipeline/bug_identifier.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

// noinline keeps FailToPrint a real function, whose address serves as the exception address and
// whose frame appears in the stack.
[[gnu::noinline]] void FailToPrint() {
    throw std::runtime_error("Out of paper:\nstation 01");
}

// The registers of the calling thread, in the report's order.
CpuRegisters CurrentRegisters() {
    // getcontext fills the machine context of the calling thread; the REG_ constants index its
    // x86-64 general registers.
    ucontext_t context{};
    ::getcontext(&context);
    const greg_t* g = context.uc_mcontext.gregs;
    return {static_cast<std::uint64_t>(g[REG_RAX]), static_cast<std::uint64_t>(g[REG_RBX]),
            static_cast<std::uint64_t>(g[REG_RCX]), static_cast<std::uint64_t>(g[REG_RDX]),
            static_cast<std::uint64_t>(g[REG_RSI]), static_cast<std::uint64_t>(g[REG_RDI]),
            static_cast<std::uint64_t>(g[REG_RBP]), static_cast<std::uint64_t>(g[REG_RSP]),
            static_cast<std::uint64_t>(g[REG_R8]),  static_cast<std::uint64_t>(g[REG_R9]),
            static_cast<std::uint64_t>(g[REG_R10]), static_cast<std::uint64_t>(g[REG_R11]),
            static_cast<std::uint64_t>(g[REG_R12]), static_cast<std::uint64_t>(g[REG_R13]),
            static_cast<std::uint64_t>(g[REG_R14]), static_cast<std::uint64_t>(g[REG_R15]),
            static_cast<std::uint64_t>(g[REG_RIP])};
}

TEST(MakeBugReport, ACaughtExceptionIsReportedAndLoadsBackFromTheLog) {
    ReportInputs inputs;
    try {
        FailToPrint();
    } catch (const std::runtime_error& error) {
        inputs.facts.type = "std::runtime_error";
        // what() keeps the '\n'; the log later reads the message back with "\r\n".
        inputs.facts.message = error.what();
    }
    inputs.facts.id = "5E6F7A8B";
    inputs.exceptionTime = std::time(nullptr);
    // set() with no argument turns every general item on.
    inputs.items.set();
    inputs.reportFlags = kReportModulesAndProcesses | kReportAssemblerAndCpu;
    inputs.customData = "Order=42";
    inputs.registers = CurrentRegisters();
    inputs.exceptionAddress = reinterpret_cast<std::uint64_t>(&FailToPrint);
    inputs.stack.push_back(
        {inputs.exceptionAddress, "reporter_capture_report_builder_test", "report_builder_test.cpp",
         "", "FailToPrint", 14, 0, 1, false, false,
         ThreadGroupHeader(ThreadGroupKind::kException, 1, "Normal", "", true, DefaultReportText)});
    std::vector<int> failures;
    const std::string report = MakeBugReport(
        inputs, [&](int section, const std::string&) { failures.push_back(section); });
    EXPECT_TRUE(failures.empty());

    rudevudid::testing::TempFolder folder;
    {
        TLogFile log(folder.Path() + "app.rdl", false);
        log.AddEntry(report, 32);
        log.FlushLog();
    }
    const TLogFile log(folder.Path() + "app.rdl", true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.GetEntryItem("2.5", 0), "std::runtime_error");
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "Out of paper:\r\nstation 01");
    EXPECT_EQ(log.GetEntryItem("1.2", 0), "reporter_capture_report_builder_test");
    // The custom data "Order=42" is read back as item 8.1 with the value 42.
    EXPECT_EQ(log.GetEntryItem("8.1", 0), "42");
    EXPECT_FALSE(log.GetEntryItem("6.2", 0).empty());
    const std::string xml = log.LogXml();
    EXPECT_NE(xml.find("Unit=\"report_builder_test.cpp\" Class=\"\" Procedure=\"FailToPrint\" "
                       "Number=\"14\" Offset=\"0\""),
              std::string::npos);
    EXPECT_NE(xml.find("<Module Handle="), std::string::npos);
    EXPECT_NE(xml.find("<Registers RAX="), std::string::npos);
    EXPECT_NE(xml.find("<MemoryDump>"), std::string::npos);
    // No disassembler was given: the assembler part is its caption alone.
    EXPECT_NE(report.find("Assembler Information:\r\n" + std::string(22, '-') + "\r\n\r\n"),
              std::string::npos);
}

TEST(MakeBugReport, WithoutFlagsTheTablesAreBareCaptions) {
    ReportInputs inputs;
    // set(12) turns on bit 12 alone, the 2.7 ID item.
    inputs.items.set(12);
    inputs.facts.id = "X";
    const std::string report = MakeBugReport(inputs, [](int, const std::string&) {});
    EXPECT_TRUE(report.starts_with("RudevuDid 6.0.6\r\n\r\nException:\r\n"));
    // Each underline matches its caption: "Modules Information:" has 20 characters and "Processes
    // Information:" and "Assembler Information:" have 22.
    EXPECT_NE(report.find("\r\nModules Information:\r\n" + std::string(20, '-') +
                          "\r\n\r\nProcesses Information:\r\n" + std::string(22, '-') +
                          "\r\n\r\nAssembler Information:\r\n" + std::string(22, '-') +
                          "\r\n\r\nRegisters:\r\n----------\r\n\r\n"),
              std::string::npos)
        << report;
}

// The bug identifier counts the functions that really run, as it did before reports showed
// inlined calls: the logs of earlier versions keep counting the same failure.
TEST(BugIdentifierOfAReport, InlinedCallsLeaveItAsItWas) {
    constexpr std::uint32_t kThread = 7;
    // Builds the same two line rows for one thread. hostOffset sets each row's line offset, and
    // withInlinedCalls adds one inlined call to each row.
    auto stack = [](bool withInlinedCalls, std::int32_t hostOffset) {
        TRurudoStackList list;
        for (const char* procedure : {"PrintLabel", "main"}) {
            auto entry = std::make_unique<StackEntry>();
            entry->kind = kKindLine;
            entry->threadId = kThread;
            entry->unit = "main.cpp";
            entry->procedure = procedure;
            entry->line = 20;
            entry->lineOffset = hostOffset;
            if (withInlinedCalls) {
                entry->inlined = {{"label.h", "Label", "Check", 9, 3}};
            }
            list.Append(std::move(entry));
        }
        return list;
    };
    const std::string before = BugIdentifier("std::invalid_argument", stack(false, 2), kThread);
    EXPECT_EQ(BugIdentifier("std::invalid_argument", stack(true, 2), kThread), before);
    // The identifier still follows the rows it counts.
    EXPECT_NE(BugIdentifier("std::invalid_argument", stack(true, 3), kThread), before);
}

}  // namespace
}  // namespace rudevudid::capture

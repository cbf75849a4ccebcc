// A real exception of this program, traced by the stack tracer where it is thrown, reported,
// saved in a log and read back.

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "reporter/capture/current_stack.h"
#include "reporter/capture/log/log_file.h"
#include "reporter/capture/report/report_builder.h"
#include "reporter/capture/report/stack_table_entries.h"
#include "reporter/capture/stack/address_resolver.h"
#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

// The trace is taken where the exception is thrown, as the reporter does before the stack
// unwinds.
struct Failure {
    static inline std::unique_ptr<TRurudoStackList> trace;
    static inline AddressResolver* resolver = nullptr;
    static inline int line = 0;

    [[gnu::noinline]] static void TraceAndThrow() {
        std::uintptr_t position;
        asm volatile("mov %%rsp, %0" : "=r"(position));
        ProcessMemory memory;
        TraceRequest request;
        request.stackPosition = position;
        request.stackTop = CurrentStackTop();
        request.threadId = static_cast<std::uint32_t>(::gettid());
        trace = CreateAndTrace(request, memory, *resolver);
        throw std::runtime_error("Out of paper");
    }
    // clang-format off
    [[gnu::noinline]] static void PrintOrder() {
        line = __LINE__; TraceAndThrow();
        asm volatile("" ::: "memory");
    }
    // clang-format on
};

TEST(ReportOfARealException, ShowsTheThrowingProcedureWithItsFileAndLine) {
    ProcessMemory memory;
    ModuleRegistry modules(memory, [](const std::string&) { return std::nullopt; });
    ProcessAddressResolver resolver(modules);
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
    inputs.stack =
        StackTableEntries(*Failure::trace, 0, thread, ProcessThreadFacts, DefaultReportText);
    ASSERT_FALSE(inputs.stack.empty());
    inputs.facts.id = "0A0B0C0D";
    inputs.items.set();
    inputs.exceptionTime = std::time(nullptr);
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
    EXPECT_NE(xml.find("Module=\"reporter_capture_report_stack_test\" "
                       "Unit=\"report_stack_test.cpp\" Class=\"Failure\" "
                       "Procedure=\"PrintOrder\" Number=\"" +
                       std::to_string(Failure::line) + "\""),
              std::string::npos)
        << report;
}

}  // namespace
}  // namespace rudevudid::capture

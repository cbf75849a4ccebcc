// The handling sequence reaches the layers above it only through the services it is handed: a
// handling built from fakes shows its dialog through the fake presenter, lists its code with the
// fake writer and hands its report to the fake delivery; without services it falls back to the
// console form and delivers nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "reporter/config/options/running_module.h"
#include "reporter/handling/pipeline/handling_sequence.h"
#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/support/fake_services.h"

namespace rudevudid::capture {
namespace {

using testing::FakePresenterFactory;
using testing::RecordingDelivery;
using testing::RecordingInstructionWriter;

// Code of this program for the report's assembler listing.
[[gnu::noinline]] int FailingCode(int value) {
    return value * 3 + 1;
}

DialogAnswer SendIt() {
    DialogAnswer answer;
    answer.shown = answer.painted = true;
    answer.choices.SendReport = true;
    return answer;
}

class HandlingFromServices : public ::testing::Test {
  protected:
    // A display for the window channel, which the fake presenter stands for: no X server is
    // asked for a window.
    static void SetUpTestSuite() {
        setenv("DISPLAY", ":65533", 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
    }

    HandlingFromServices() {
        reporter.memory = std::make_unique<ProcessMemory>();
        reporter.modules = std::make_unique<ModuleRegistry>(*reporter.memory);
        reporter.resolver = std::make_unique<ProcessAddressResolver>(*reporter.modules);
        reporter.moduleOptions =
            std::make_unique<TRurudoModuleOptionsEx>(TheRunningModule().fileName, false);
        TRurudoModuleOptionsEx& options = *reporter.moduleOptions;
        options.SetDialogKind(kDialogClassic);
        options.SetMailMethod(1);
        options.SetLogEnabled(false);
        options.SetReportFlags(kReportAssemblerAndCpu);
        options.SetThreadFlags(0);
    }

    HandlingOutcome Handle(const ReporterServices& services) {
        CentralEntryRequest request;
        request.exception.typeName = "std::runtime_error";
        request.exception.ancestry = {"std::runtime_error", "std::exception"};
        request.exception.message = "Printer on fire";
        request.address = reinterpret_cast<std::uintptr_t>(&FailingCode);
        request.params.threadId = static_cast<std::uint32_t>(gettid());
        request.params.preparedStack = std::make_shared<TRurudoStackList>();
        int section = 0;
        return RunHandlingSequence(reporter, services, request, section);
    }

    ReporterState reporter;
};

TEST_F(HandlingFromServices, GoesThroughTheServicesItIsHanded) {
    FakePresenterFactory dialogs({SendIt()});
    RecordingDelivery delivery;
    RecordingInstructionWriter writer;
    ReporterServices services;
    services.dialogPresenterFactory = dialogs.Factory();
    services.delivery = delivery.Hooks();
    services.instructionWriter = writer.Writer();

    const HandlingOutcome outcome = Handle(services);

    EXPECT_EQ(outcome.answer, kAnswerHandled);
    EXPECT_EQ(outcome.terminate, kTerminateNone);
    EXPECT_EQ(dialogs.made, 1);
    ASSERT_EQ(dialogs.presenter.shown.size(), 1u);
    EXPECT_EQ(dialogs.presenter.shown[0].dialog, "classic");
    EXPECT_EQ(dialogs.presenter.contents[0].message, "Printer on fire.");
    const auto listed = std::find(writer.addresses.begin(), writer.addresses.end(),
                                  reinterpret_cast<std::uintptr_t>(&FailingCode));
    EXPECT_NE(listed, writer.addresses.end());
    ASSERT_EQ(delivery.jobs.size(), 1u);
    const DeliveryJob& job = delivery.jobs[0];
    EXPECT_EQ(job.message, "Printer on fire.");
    EXPECT_EQ(job.reportText, reporter.lastReport);
    EXPECT_NE(job.reportText.find(RecordingInstructionWriter::kText), std::string::npos);
}

TEST_F(HandlingFromServices, WithoutServicesFallsBackToTheConsoleAndDeliversNothing) {
    ::testing::internal::CaptureStderr();
    const HandlingOutcome outcome = Handle(ReporterServices{});
    const std::string console = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(outcome.answer, kAnswerHandled);
    EXPECT_EQ(console.rfind("Printer on fire.\n", 0), 0u) << console;
    EXPECT_NE(console.find(reporter.lastReport), std::string::npos);
    EXPECT_EQ(LastWarning().code, eeShowError);
}

}  // namespace
}  // namespace rudevudid::capture

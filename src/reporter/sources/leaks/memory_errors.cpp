#include "reporter/sources/leaks/memory_errors.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "reporter/capture/stack/call_instruction.h"
#include "reporter/capture/stack/module_registry.h"
#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/config/options/text_names.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {
namespace {

// ReportFlags: the CPU section with registers and dumps, which a leak report has none of.
constexpr std::uint8_t kReportDetailedCpu = 0x20;

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(::gettid());
}

// The leak entries of one group, or none when its allocation is not the program's own: the
// first address that lies in a module decides, and it must be a line of the program file. A
// runtime library's blocks (stdio buffers, locale data) stay referenced by that library until
// the process ends, and the reporter's own frames resolve to their module only.
std::vector<StackEntry> GroupEntries(const LeakGroup& group, ReporterState& reporter) {
    TRurudoStackList traced;
    TraceRequest request;
    request.running = false;
    request.threadId = CurrentThreadId();
    TraceReturnAddresses(traced, request, group.stack, *reporter.memory, *reporter.resolver);
    std::vector<StackEntry> entries;
    for (std::size_t i = 0; i < traced.size(); ++i) {
        const StackEntry& entry = traced[i];
        if (entry.kind == kKindNothing) {
            continue;
        }
        if (entries.empty() &&
            (entry.kind != kKindLine || entry.module == nullptr || !entry.module->mainExecutable)) {
            return {};
        }
        if (entry.kind < kKindProcedure) {
            continue;
        }
        StackEntry leak = entry;
        leak.leak = true;
        leak.first = entries.empty();
        leak.leakText = group.type.substr(0, kEntryTextLength);
        leak.leakSize = static_cast<std::int32_t>(std::min<std::uint64_t>(group.size, INT32_MAX));
        leak.leakCount = static_cast<std::int32_t>(std::min<std::uint64_t>(group.count, INT32_MAX));
        entries.push_back(std::move(leak));
    }
    return entries;
}

// The call instruction in front of a return address, so that the report points at the faulty
// call itself; the return address when none is found.
std::uintptr_t CallBefore(std::uintptr_t returnAddress, ReadableMemory& memory) {
    std::uint8_t before[kLongestCall];
    if (returnAddress >= kLongestCall &&
        memory.Read(returnAddress - kLongestCall, before, kLongestCall)) {
        if (const auto call = MatchCallBefore(returnAddress, before, kLongestCall, memory)) {
            return call->instruction;
        }
    }
    return returnAddress;
}

}  // namespace

void ReportMemoryError(MemoryError error, const std::uintptr_t* stack, std::size_t depth) {
    try {
        ReporterState& reporter = TheReporter();
        if (!reporter.initialised || depth == 0 || stack[0] == 0) {
            return;
        }
        const bool overrun = error == MemoryError::kOverrun;
        const char* className = overrun ? "EMemoryOverrun" : "EMultiFree";
        CentralEntryRequest request;
        request.exception.typeName = className;
        request.exception.ancestry = {className, "Exception"};
        request.exception.message =
            reporter.moduleOptions->GetText(overrun ? kTextOverrunLeak : kTextMultiFreeLeak);
        // The faulty call is the address; its callers are the recorded stack.
        request.address = CallBefore(stack[0], *reporter.memory);
        for (std::size_t i = 1; i < depth && stack[i] != 0; ++i) {
            request.params.recordedStack.push_back(stack[i]);
        }
        request.params.threadId = CurrentThreadId();
        request.params.stackPosition = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
        request.params.stackTop = CurrentThreadStackBase();
        CentralEntry(request);
    } catch (...) {
        // The program's release goes on whatever happens to its report.
    }
}

void ReportLeaks(const std::vector<LeakGroup>& groups) {
    try {
        ReporterState& reporter = TheReporter();
        if (!reporter.initialised || groups.empty()) {
            return;
        }
        auto list = std::make_shared<TRurudoStackList>();
        std::uint64_t bytes = 0;
        std::uint64_t count = 0;
        std::optional<std::uintptr_t> commonAddress;
        bool common = true;
        for (const LeakGroup& group : groups) {
            std::vector<StackEntry> entries = GroupEntries(group, reporter);
            if (entries.empty()) {
                continue;
            }
            bytes += group.size;
            count += group.count;
            if (!commonAddress) {
                commonAddress = entries.front().address;
            } else if (*commonAddress != entries.front().address) {
                common = false;
            }
            for (StackEntry& entry : entries) {
                list->Append(std::make_unique<StackEntry>(std::move(entry)));
            }
        }
        if (bytes == 0) {
            return;
        }
        TRurudoModuleOptionsEx& options = *reporter.moduleOptions;
        options.SetReportFlags(options.ReportFlags() & ~kReportDetailedCpu);
        const ReportTexts texts = [&](int index) { return options.GetText(index); };
        CentralEntryRequest request;
        request.exception.typeName = "EMemoryLeak";
        request.exception.ancestry = {"EMemoryLeak", "Exception"};
        request.exception.message = texts(kTextMemoryLeak) + ": " + texts(kTextLeakTotalSize) +
                                    "=" + std::to_string(bytes) + " - " + texts(kTextLeakCount) +
                                    "=" + std::to_string(count);
        request.address = common ? *commonAddress : 0;
        request.params.threadId = CurrentThreadId();
        request.params.preparedStack = std::move(list);
        CentralEntry(request);
    } catch (...) {
        // The process ends whatever happens to its leak report.
    }
}

}  // namespace rudevudid::capture

#include "reporter/live/module_role.h"

#include <atomic>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/live/module_entries.h"
#include "reporter/live/raise_records.h"

namespace rudevudid::live {
namespace {

bool ProgramCarriesReporter() {
    const std::uintptr_t executable = capture::ExecutableHandle();
    if (executable == 0 || executable == capture::TheRunningModule().handle ||
        capture::ModuleExport(executable, "RudevuDid_CallGeneralRaise") == nullptr) {
        return false;
    }
    // A program file linked with the reporter but without a stored block has an inert reporter,
    // and one of a newer layout is not ours to forward to.
    try {
        const auto block = capture::ReadStoredBlockFromFile(capture::ExecutableFileName(), true);
        return block && block->version >= capture::kOptionsVersion;
    } catch (const std::exception&) {
        return false;
    }
}

// Atomic and set once: the throw hook reads it, and a throw while it is being decided (reading
// the program's stored block may throw inside) must not wait for the decision.
std::atomic<bool> forwards = false;

}  // namespace

bool ForwardsToExecutable() {
    return forwards.load(std::memory_order_relaxed);
}

void DecideForwarding() {
    forwards = ProgramCarriesReporter();
}

void* ExecutableExport(const char* name) {
    return capture::ModuleExport(capture::ExecutableHandle(), name);
}

void NoteThrow(void* object, const std::type_info* type, std::uintptr_t throwReturn,
               std::uintptr_t callerFrame, std::uintptr_t stackPosition) {
    if (ForwardsToExecutable()) {
        static const auto program =
            reinterpret_cast<RudevuDidRaiseEntry>(ExecutableExport("RudevuDid_CallGeneralRaise"));
        program(object, type, throwReturn, callerFrame, stackPosition);
        return;
    }
    RecordThrowHere(object, type, throwReturn, callerFrame, stackPosition);
}

void RecordThrowHere(void* object, const std::type_info* type, std::uintptr_t throwReturn,
                     std::uintptr_t callerFrame, std::uintptr_t stackPosition) {
    auto& flags = capture::CurrentThreadFlags();
    if (!flags.insideRaiseHook && !flags.insideReporter) {
        flags.insideRaiseHook = true;
        RecordRaise(object, type, throwReturn, callerFrame, stackPosition);
        flags.insideRaiseHook = false;
    }
}

}  // namespace rudevudid::live

#include <errno.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "reporter/base/platform/semaphore_wait.h"
#include "reporter/capture/stack/stack_guard.h"
#include "reporter/capture/stack/stack_tracer.h"
#include "reporter/config/options/exception_module_options.h"
#include "reporter/handling/pipeline/central_entry.h"
#include "reporter/handling/pipeline/handling_thread.h"
#include "reporter/handling/pipeline/main_thread_pump.h"
#include "reporter/handling/pipeline/report_delivery.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/terminate_operation.h"
#include "reporter/handling/pipeline/thread_registry.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/live/entry_points.h"
#include "reporter/live/platform/ending_signals.h"
#include "reporter/live/platform/fatal_signals.h"

namespace rudevudid::live {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kAlternateStackSize = 64 * 1024;
constexpr time_t kLongestReportSeconds = 120;
// Where the thread's stack bounds are unknown: a fault this close below the stack pointer (or at
// it) is the stack running into its guard.
constexpr std::uintptr_t kStackOverflowReach = 64 * 1024;

// The one fault being reported, filled by the faulting thread in its handler: reserved at
// start, written without allocation.
struct FaultSlot {
    std::atomic<pid_t> owner = 0;
    int signal = 0;
    int code = 0;
    std::uintptr_t faultAddress = 0;
    bool write = false;
    capture::CpuRegisters registers{};
    sem_t request;
    sem_t done;
    std::atomic<bool> passOn = false;
};
FaultSlot slot;
std::atomic<bool> installed = false;
struct sigaction previousActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

thread_local void* alternateStack = nullptr;

// Ends the process by the signal's own action (a core dump where the system keeps them): the
// signal is sent again and let through at once, although its handler is still running.
[[noreturn]] void DefaultAction(int signal) {
    // The process dies of the signal: its exit never runs the reporter's shutdown.
    RemoveSharedBlockOnSignal();
    ::signal(signal, SIG_DFL);
    raise(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + signal);
}

capture::CpuRegisters RegistersOf(const ucontext_t& context) {
    const greg_t* g = context.uc_mcontext.gregs;
    capture::CpuRegisters registers{};
    const auto set = [&](capture::CpuRegister which, int index) {
        registers[which] = static_cast<std::uint64_t>(g[index]);
    };
    set(capture::kRax, REG_RAX);
    set(capture::kRbx, REG_RBX);
    set(capture::kRcx, REG_RCX);
    set(capture::kRdx, REG_RDX);
    set(capture::kRsi, REG_RSI);
    set(capture::kRdi, REG_RDI);
    set(capture::kRbp, REG_RBP);
    set(capture::kRsp, REG_RSP);
    set(capture::kR8, REG_R8);
    set(capture::kR9, REG_R9);
    set(capture::kR10, REG_R10);
    set(capture::kR11, REG_R11);
    set(capture::kR12, REG_R12);
    set(capture::kR13, REG_R13);
    set(capture::kR14, REG_R14);
    set(capture::kR15, REG_R15);
    set(capture::kRip, REG_RIP);
    return registers;
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
    const pid_t self = static_cast<pid_t>(CurrentThreadId());
    const capture::ReporterThreadFlags& flags = capture::CurrentThreadFlags();
    if (!installed || !capture::TheReporter().initialised || flags.insideReporter ||
        flags.handlingInProgress || (signal == SIGABRT && PassedOnToRuntime()) ||
        slot.owner.load() == self) {
        DefaultAction(signal);
    }
    // One fault at a time; a second faulting thread waits for the first one's report.
    pid_t expected = 0;
    while (!slot.owner.compare_exchange_weak(expected, self)) {
        expected = 0;
        const timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    slot.signal = signal;
    slot.code = info->si_code;
    slot.faultAddress = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const auto& uc = *static_cast<ucontext_t*>(context);
    // Bit 1 of the page-fault error code: the access was a write.
    slot.write = (uc.uc_mcontext.gregs[REG_ERR] & 2) != 0;
    slot.registers = RegistersOf(uc);
    sem_post(&slot.request);

    // A report that does not end in time has hung, unless a dialog waits for its user.
    for (;;) {
        const bool done = capture::WaitSemaphoreFor(
            slot.done, std::int64_t{kLongestReportSeconds} * 1'000'000'000);
        if (done || !capture::DialogOnScreen()) {
            break;
        }
    }
    // The report passed the fault on, or did not end: the signal's own action.
    DefaultAction(signal);
}

// The reporter's thread for faults: waits for a faulting thread and reports for it.
// The terminate operation of the options the fault's report was made with: those of the module
// where it happened.
std::uint8_t TerminateOperationFor(std::uintptr_t address) {
    capture::ReporterState& reporter = capture::TheReporter();
    std::lock_guard guard(reporter.globalLock);
    const capture::TRurudoModuleInfo* module = reporter.modules->ModuleOf(address);
    return capture::ExceptionModuleOptions(module ? module->handle : 0,
                                           module ? module->fileName : std::string(),
                                           *reporter.moduleOptions)
        .TerminateOperation();
}

void SignalThread() {
    capture::CurrentThreadFlags().insideReporter = true;
    capture::ThreadRegistry().Exclude(CurrentThreadId());
    capture::RaiseToHighestPriority();
    for (;;) {
        while (sem_wait(&slot.request) != 0) {
        }
        const std::uint32_t threadId = static_cast<std::uint32_t>(slot.owner.load());
        const capture::CpuRegisters& registers = slot.registers;
        const auto record = capture::ThreadRegistry().Find(threadId);
        const std::optional<capture::StackGuardArea> guard =
            slot.signal == SIGSEGV && record ? capture::FindStackGuardArea(record->stackBase)
                                             : std::nullopt;
        const SignalDescription description =
            DescribeSignal(slot.signal, slot.code, slot.faultAddress, registers[capture::kRip],
                           registers[capture::kRsp], slot.write, guard);
        capture::CentralEntryRequest request;
        request.exception.typeName = description.className;
        request.exception.ancestry = {description.className, "EExternal", "Exception"};
        request.exception.message = description.message;
        request.address = registers[capture::kRip];
        request.fatalSignal = true;
        request.params.context = registers;
        request.params.threadId = threadId;
        request.params.stackPosition = registers[capture::kRsp];
        request.params.stackTop = record && record->stackBase != 0
                                      ? record->stackBase
                                      : registers[capture::kRsp] + capture::kStackScanLimit;
        const capture::ExceptionAnswer answer = capture::CentralEntry(request);
        if (answer == capture::kAnswerHandled) {
            // Going on after a fault in code we know nothing about is unsafe: the program ends
            // or restarts as its options say.
            capture::WaitForBackgroundDelivery();
            const capture::ReporterState& reporter = capture::TheReporter();
            const auto operation = TerminateOperationFor(request.address) == 2
                                       ? capture::kTerminateRestart
                                       : capture::kTerminateEnd;
            capture::CarryOutTerminateOperation(
                operation, reporter.startDirectory,
                static_cast<long>(std::time(nullptr) - reporter.startTime),
                capture::FinishBeforeExit);
        }
        sem_post(&slot.done);
    }
}

// A child of fork has only the thread that forked: it gets a signal thread of its own, so that
// its faults are reported at once instead of waiting for a thread that is not there.
void StartSignalThread() {
    slot.owner = 0;
    sem_init(&slot.request, 0, 0);
    sem_init(&slot.done, 0, 0);
    std::thread(SignalThread).detach();
}

}  // namespace

SignalDescription DescribeSignal(int signal, int code, std::uintptr_t faultAddress,
                                 std::uintptr_t instruction, std::uintptr_t stackPointer,
                                 bool write, const std::optional<capture::StackGuardArea>& guard) {
    const auto hex = [](std::uintptr_t value) {
        return capture::HexAddress(value, capture::HexLetters::kUpper);
    };
    switch (signal) {
        case SIGSEGV:
            if (guard ? guard->Contains(faultAddress)
                      : faultAddress <= stackPointer &&
                            stackPointer - faultAddress <= kStackOverflowReach) {
                return {"EStackOverflow", "Stack overflow."};
            }
            return {"EAccessViolation", "Access violation at address " + hex(instruction) + ". " +
                                            (write ? "Write" : "Read") + " of address " +
                                            hex(faultAddress) + "."};
        case SIGBUS:
            return {"EBusError", "Bus error at address " + hex(instruction) + " accessing " +
                                     hex(faultAddress) + "."};
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV:
                    return {"EDivByZero", "Division by zero."};
                case FPE_INTOVF:
                    return {"EIntOverflow", "Integer overflow."};
                case FPE_FLTDIV:
                    return {"EZeroDivide", "Floating point division by zero."};
                case FPE_FLTOVF:
                    return {"EOverflow", "Floating point overflow."};
                case FPE_FLTUND:
                    return {"EUnderflow", "Floating point underflow."};
                default:
                    return {"EInvalidOp", "Invalid floating point operation."};
            }
        case SIGILL:
            return {"EPrivilege", "Illegal instruction at address " + hex(instruction) + "."};
        default:
            return {"EAbnormalTermination", "Abnormal program termination."};
    }
}

void GiveAlternateStack() {
    if (alternateStack != nullptr) {
        return;
    }
    void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) {
        return;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackSize);
        return;
    }
    alternateStack = memory;
}

void ReleaseAlternateStack() {
    if (alternateStack == nullptr) {
        return;
    }
    stack_t stack{};
    stack.ss_flags = SS_DISABLE;
    sigaltstack(&stack, nullptr);
    munmap(alternateStack, kAlternateStackSize);
    alternateStack = nullptr;
}

void InstallFatalSignalHandlers() {
    static const bool forkHandled = pthread_atfork(nullptr, nullptr, [] {
                                        if (installed) {
                                            StartSignalThread();
                                        }
                                    }) == 0;
    (void)forkHandled;
    StartSignalThread();
    GiveAlternateStack();
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], &action, &previousActions[i]);
    }
    installed = true;
}

void RemoveFatalSignalHandlers() {
    if (!installed.exchange(false)) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], &previousActions[i], nullptr);
    }
}

}  // namespace rudevudid::live

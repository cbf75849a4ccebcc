// The stopped thread's handler copies the interrupted context, which the kernel hands to a
// signal handler of that very thread, and waits on a semaphore until the reporter is done.

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "reporter/base/platform/semaphore_wait.h"
#include "reporter/capture/threads/stopped_thread.h"

namespace rudevudid::capture {
namespace {

// One thread being stopped at a time for each stopper. Initialised before any code runs, as the
// reporter's start-up may come first.
struct StopSlot {
    constexpr StopSlot(int offset, long answer) : signalOffset(offset), answerNanoseconds(answer) {}

    const int signalOffset;  // from SIGRTMIN
    const long answerNanoseconds;
    std::atomic<pid_t> target = 0;
    CpuRegisters registers{};
    sem_t saved{};
    sem_t resume{};
    std::once_flag installed;
    std::mutex oneAtATime;
};
constinit StopSlot slots[] = {
    {4, 200'000'000},
    {5, 999'000'000},
};

StopSlot& SlotOf(ThreadStopper stopper) {
    return slots[static_cast<int>(stopper)];
}

CpuRegisters RegistersOf(const ucontext_t& context) {
    const greg_t* g = context.uc_mcontext.gregs;
    CpuRegisters registers{};
    constexpr struct {
        CpuRegister which;
        int index;
    } kPlaces[] = {
        {kRax, REG_RAX}, {kRbx, REG_RBX}, {kRcx, REG_RCX}, {kRdx, REG_RDX}, {kRsi, REG_RSI},
        {kRdi, REG_RDI}, {kRbp, REG_RBP}, {kRsp, REG_RSP}, {kR8, REG_R8},   {kR9, REG_R9},
        {kR10, REG_R10}, {kR11, REG_R11}, {kR12, REG_R12}, {kR13, REG_R13}, {kR14, REG_R14},
        {kR15, REG_R15}, {kRip, REG_RIP},
    };
    for (const auto& place : kPlaces) {
        registers[place.which] = static_cast<std::uint64_t>(g[place.index]);
    }
    return registers;
}

void OnStopSignal(int signal, siginfo_t*, void* context) {
    const int savedErrno = errno;
    for (StopSlot& slot : slots) {
        if (signal == SIGRTMIN + slot.signalOffset &&
            slot.target.load() == static_cast<pid_t>(::gettid())) {
            slot.registers = RegistersOf(*static_cast<ucontext_t*>(context));
            sem_post(&slot.saved);
            while (sem_wait(&slot.resume) != 0 && errno == EINTR) {
            }
        }
    }
    errno = savedErrno;
}

}  // namespace

void InstallThreadStopHandler(ThreadStopper stopper) {
    StopSlot& slot = SlotOf(stopper);
    std::call_once(slot.installed, [&slot] {
        sem_init(&slot.saved, 0, 0);
        sem_init(&slot.resume, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = OnStopSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigfillset(&action.sa_mask);
        sigaction(SIGRTMIN + slot.signalOffset, &action, nullptr);
    });
}

StoppedThread::StoppedThread(ThreadStopper stopper, std::uint32_t threadId) : stopper_(stopper) {
    InstallThreadStopHandler(stopper);
    StopSlot& slot = SlotOf(stopper);
    slot.oneAtATime.lock();
    slot.target = static_cast<pid_t>(threadId);
    if (syscall(SYS_tgkill, getpid(), threadId, SIGRTMIN + slot.signalOffset) == 0 &&
        WaitSemaphoreFor(slot.saved, slot.answerNanoseconds)) {
        stopped_ = true;
        registers_ = slot.registers;
        return;
    }
    slot.target = 0;
    // An answer that comes after all must not leave the thread waiting.
    if (sem_trywait(&slot.saved) == 0) {
        sem_post(&slot.resume);
    }
}

StoppedThread::~StoppedThread() {
    StopSlot& slot = SlotOf(stopper_);
    if (stopped_) {
        slot.target = 0;
        sem_post(&slot.resume);
    }
    slot.oneAtATime.unlock();
}

}  // namespace rudevudid::capture

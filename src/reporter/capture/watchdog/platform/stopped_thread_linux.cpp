// The stopped thread's handler copies the interrupted context, which the kernel hands to a
// signal handler of that very thread, and waits on a semaphore until the reporter is done.

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "reporter/capture/pipeline/platform/semaphore_wait.h"
#include "reporter/capture/watchdog/stopped_thread.h"

namespace rudevudid::capture {
namespace {

// Generous: a main thread that hangs may be busy on a loaded machine, and a report is not urgent.
constexpr long kAnswerNanoseconds = 999'000'000;

struct StopSlot {
    std::atomic<pid_t> target = 0;
    CpuRegisters registers{};
    sem_t saved;
    sem_t resume;
};
StopSlot slot;
std::mutex oneAtATime;

int StopSignal() {
    return SIGRTMIN + 5;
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

void OnStopSignal(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    if (slot.target.load() == static_cast<pid_t>(::gettid())) {
        slot.registers = RegistersOf(*static_cast<ucontext_t*>(context));
        sem_post(&slot.saved);
        while (sem_wait(&slot.resume) != 0 && errno == EINTR) {
        }
    }
    errno = savedErrno;
}

void InstallOnce() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        sem_init(&slot.saved, 0, 0);
        sem_init(&slot.resume, 0, 0);
        struct sigaction action {};
        action.sa_sigaction = OnStopSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigfillset(&action.sa_mask);
        sigaction(StopSignal(), &action, nullptr);
    });
}

bool WaitSaved() {
    return WaitSemaphoreFor(slot.saved, kAnswerNanoseconds);
}

}  // namespace

StoppedThread::StoppedThread(std::uint32_t threadId) {
    InstallOnce();
    oneAtATime.lock();
    slot.target = static_cast<pid_t>(threadId);
    if (syscall(SYS_tgkill, getpid(), threadId, StopSignal()) == 0 && WaitSaved()) {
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
    if (stopped_) {
        slot.target = 0;
        sem_post(&slot.resume);
    }
    oneAtATime.unlock();
}

}  // namespace rudevudid::capture

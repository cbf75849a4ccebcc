// Other threads' registers through a real-time signal: the handler runs in the thread itself,
// where the kernel hands it the interrupted context, and it waits on a semaphore until traced.

#include <dirent.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reporter/capture/pipeline/platform/semaphore_wait.h"
#include "reporter/capture/pipeline/reporter_state.h"
#include "reporter/capture/pipeline/thread_stacks.h"

namespace rudevudid::capture {
namespace {

constexpr long kAnswerNanoseconds = 200'000'000;

// The one thread being stopped at a time (the reporter's global lock is held).
struct SuspendSlot {
    std::atomic<pid_t> target = 0;
    std::uintptr_t stackPointer = 0;
    std::uintptr_t instructionPointer = 0;
    sem_t saved;
    sem_t resume;
};
SuspendSlot slot;

void OnSuspendSignal(int, siginfo_t*, void* context) {
    const int savedErrno = errno;
    if (slot.target.load() == static_cast<pid_t>(::gettid())) {
        const auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
        slot.stackPointer = static_cast<std::uintptr_t>(registers[REG_RSP]);
        slot.instructionPointer = static_cast<std::uintptr_t>(registers[REG_RIP]);
        sem_post(&slot.saved);
        while (sem_wait(&slot.resume) != 0 && errno == EINTR) {
        }
    }
    errno = savedErrno;
}

bool WaitSaved() {
    return WaitSemaphoreFor(slot.saved, kAnswerNanoseconds);
}

std::vector<std::uint32_t> ProcessThreads() {
    std::vector<std::uint32_t> ids;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) {
            const long id = std::strtol(entry->d_name, nullptr, 10);
            if (id > 0) {
                ids.push_back(static_cast<std::uint32_t>(id));
            }
        }
        closedir(tasks);
    }
    return ids;
}

// A thread's stack as it was copied while the thread stood still; everything else (the code
// behind return addresses) is read from the process. The copy lets the thread go on before the
// trace, which allocates: a stopped thread may hold the allocator's lock.
class CopiedStackMemory final : public ReadableMemory {
  public:
    CopiedStackMemory(ReadableMemory& process, std::uintptr_t start, const std::uint8_t* bytes,
                      std::size_t size)
        : process_(process), start_(start), bytes_(bytes), size_(size) {}

    bool IsReadable(std::uintptr_t address, std::size_t size) override {
        return Inside(address, size) || process_.IsReadable(address, size);
    }
    bool Read(std::uintptr_t address, void* out, std::size_t size) override {
        if (Inside(address, size)) {
            std::memcpy(out, bytes_ + (address - start_), size);
            return true;
        }
        return process_.Read(address, out, size);
    }

  private:
    bool Inside(std::uintptr_t address, std::size_t size) const {
        return address >= start_ && size <= size_ && address - start_ <= size_ - size;
    }

    ReadableMemory& process_;
    std::uintptr_t start_;
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// Copies as much of [start, end) as is readable from the start on; no allocation.
std::size_t CopyStack(std::uintptr_t start, std::uintptr_t end, std::uint8_t* buffer) {
    constexpr std::size_t kPage = 4096;
    std::size_t copied = 0;
    while (start + copied < end) {
        const std::uintptr_t at = start + copied;
        const std::size_t chunk = std::min<std::size_t>(end - at, kPage - at % kPage);
        iovec local{buffer + copied, chunk};
        iovec remote{reinterpret_cast<void*>(at), chunk};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(chunk)) {
            break;
        }
        copied += chunk;
    }
    return copied;
}

}  // namespace

int ThreadSuspendSignal() {
    return SIGRTMIN + 4;
}

void InstallThreadSuspendHandler() {
    sem_init(&slot.saved, 0, 0);
    sem_init(&slot.resume, 0, 0);
    struct sigaction action {};
    action.sa_sigaction = OnSuspendSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&action.sa_mask);
    sigaction(ThreadSuspendSignal(), &action, nullptr);
}

void TraceOtherThreads(TRurudoStackList& stack, const std::vector<ThreadRecord>& threads,
                       std::uint32_t failingThreadId, ReadableMemory& memory,
                       AddressResolver& resolver) {
    const auto self = static_cast<std::uint32_t>(::gettid());
    std::vector<std::uint8_t> copy(kStackScanLimit);
    for (const std::uint32_t id : ProcessThreads()) {
        if (id == self || id == failingThreadId || ThreadRegistry().Excluded(id)) {
            continue;
        }
        slot.target = static_cast<pid_t>(id);
        if (syscall(SYS_tgkill, getpid(), id, ThreadSuspendSignal()) != 0 || !WaitSaved()) {
            slot.target = 0;
            // An answer that comes after all must not leave the thread waiting.
            if (sem_trywait(&slot.saved) == 0) {
                sem_post(&slot.resume);
            }
            continue;
        }
        std::uintptr_t top = 0;
        for (const ThreadRecord& record : threads) {
            if (record.threadId == id) {
                top = record.stackBase;
            }
        }
        const std::uintptr_t position = slot.stackPointer;
        const std::uintptr_t instruction = slot.instructionPointer;
        if (top <= position || top - position > kStackScanLimit) {
            top = position + kStackScanLimit;
        }
        const std::size_t copied = CopyStack(position, top, copy.data());
        slot.target = 0;
        sem_post(&slot.resume);

        CopiedStackMemory copiedMemory(memory, position, copy.data(), copied);
        TraceRequest request;
        request.exceptionAddress = instruction;
        request.stackPosition = position;
        request.stackTop = position + copied;
        request.threadId = id;
        request.running = true;
        TraceStack(stack, request, copiedMemory, resolver);
    }
}

}  // namespace rudevudid::capture

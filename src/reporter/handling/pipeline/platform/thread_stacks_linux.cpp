// Other threads' stacks: each thread is stopped just long enough to copy its stack.

#include <dirent.h>
#include <unistd.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reporter/capture/threads/stopped_thread.h"
#include "reporter/handling/pipeline/reporter_state.h"
#include "reporter/handling/pipeline/thread_stacks.h"

namespace rudevudid::capture {
namespace {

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

void InstallThreadSuspendHandler() {
    InstallThreadStopHandler(ThreadStopper::kStackTrace);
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
        std::uintptr_t position;
        std::uintptr_t instruction;
        std::size_t copied;
        {
            const StoppedThread stopped(ThreadStopper::kStackTrace, id);
            if (!stopped.Stopped()) {
                continue;
            }
            position = stopped.Registers()[kRsp];
            instruction = stopped.Registers()[kRip];
            std::uintptr_t top = 0;
            for (const ThreadRecord& record : threads) {
                if (record.threadId == id) {
                    top = record.stackBase;
                }
            }
            if (top <= position || top - position > kStackScanLimit) {
                top = position + kStackScanLimit;
            }
            copied = CopyStack(position, top, copy.data());
        }  // the thread goes on before the trace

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

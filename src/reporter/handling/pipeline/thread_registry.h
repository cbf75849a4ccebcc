#pragma once

#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace rudevudid::capture {

// The reporter's record of one thread of the process.
struct ThreadRecord {
    std::uint32_t threadId = 0;
    std::uintptr_t stackBase = 0;            // the upper end of its stack; 0 when unknown
    void* (*startRoutine)(void*) = nullptr;  // for threads started through the creation hook
    void* argument = nullptr;
    bool reported = false;  // an exception of this thread was reported
};

// The known threads of the process, guarded by a multi-reader single-writer lock. The main
// thread is added at start, threads started through the creation hook when they start, and
// removed when they end.
class TRurudoThreadsList {
  public:
    void Add(const ThreadRecord& record);
    void Remove(std::uint32_t threadId);
    std::optional<ThreadRecord> Find(std::uint32_t threadId) const;
    void SetReported(std::uint32_t threadId, bool reported);
    // A copy for one handling, which then needs no lock.
    std::vector<ThreadRecord> WorkingCopy() const;

    // Threads in which the reporter does nothing and that its reports leave out: its own.
    void Exclude(std::uint32_t threadId);
    bool Excluded(std::uint32_t threadId) const;

  private:
    mutable std::shared_mutex lock_;
    std::vector<ThreadRecord> records_;
    std::vector<std::uint32_t> excluded_;
};

// The process's registry.
TRurudoThreadsList& ThreadRegistry();

// The upper end of the calling thread's stack, from the registry or else from the thread's
// attributes (asked once per thread and kept).
std::uintptr_t CurrentThreadStackBase();

}  // namespace rudevudid::capture

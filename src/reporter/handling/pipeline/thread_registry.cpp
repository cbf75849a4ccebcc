/*
 * Keeps the process's known threads and a separate list of excluded thread ids behind one shared
 * mutex: the changing calls lock it exclusively, the reading calls share it. Records are matched
 * by thread id, and readers get copies, so no caller holds a reference into the list.
 * CurrentThreadStackBase asks the registry first and the thread's pthread attributes second,
 * caching the answer per thread.
 */
#include "reporter/handling/pipeline/thread_registry.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace rudevudid::capture {

void TRurudoThreadsList::Add(const ThreadRecord& record) {
    std::unique_lock guard(lock_);
    // A record with the same id is replaced, not doubled: a reused id keeps one record, now at the
    // end.
    std::erase_if(records_, [&](const ThreadRecord& r) { return r.threadId == record.threadId; });
    records_.push_back(record);
}

void TRurudoThreadsList::Remove(std::uint32_t threadId) {
    std::unique_lock guard(lock_);
    std::erase_if(records_, [&](const ThreadRecord& r) { return r.threadId == threadId; });
}

std::optional<ThreadRecord> TRurudoThreadsList::Find(std::uint32_t threadId) const {
    std::shared_lock guard(lock_);
    for (const ThreadRecord& record : records_) {
        if (record.threadId == threadId) {
            return record;
        }
    }
    return std::nullopt;
}

void TRurudoThreadsList::SetReported(std::uint32_t threadId, bool reported) {
    std::unique_lock guard(lock_);
    for (ThreadRecord& record : records_) {
        if (record.threadId == threadId) {
            record.reported = reported;
        }
    }
}

std::vector<ThreadRecord> TRurudoThreadsList::WorkingCopy() const {
    std::shared_lock guard(lock_);
    return records_;
}

void TRurudoThreadsList::Exclude(std::uint32_t threadId) {
    std::unique_lock guard(lock_);
    // No exclusion is taken back, and an id given twice is stored twice.
    excluded_.push_back(threadId);
}

bool TRurudoThreadsList::Excluded(std::uint32_t threadId) const {
    std::shared_lock guard(lock_);
    return std::find(excluded_.begin(), excluded_.end(), threadId) != excluded_.end();
}

TRurudoThreadsList& ThreadRegistry() {
    // Never destroyed: threads still starting or ending while the process exits use it.
    static auto* registry = new TRurudoThreadsList;
    return *registry;
}

std::uintptr_t CurrentThreadStackBase() {
    thread_local std::uintptr_t base = 0;
    // Zero means not known yet, so a thread whose lookups failed asks again on every call.
    if (base != 0) {
        return base;
    }
    if (auto record = ThreadRegistry().Find(static_cast<std::uint32_t>(::gettid()));
        record && record->stackBase != 0) {
        base = record->stackBase;
        return base;
    }
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
            // The stack grows down from low + size. For example, low 0x7f0000000000 with size
            // 0x800000 gives 0x7f0000800000.
            base = reinterpret_cast<std::uintptr_t>(low) + size;
        }
        pthread_attr_destroy(&attributes);
    }
    return base;
}

}  // namespace rudevudid::capture

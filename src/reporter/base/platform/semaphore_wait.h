#pragma once

#include <semaphore.h>

#include <cstdint>

namespace rudevudid::capture {

// Waits until `semaphore` is posted or `nanoseconds` have passed, going on through signals that
// interrupt the wait. True when it was posted. Async-signal-safe: fault handlers wait with it.
bool WaitSemaphoreFor(sem_t& semaphore, std::int64_t nanoseconds);

}  // namespace rudevudid::capture

/*
 * Turns a span into a deadline on the real-time clock and waits on the semaphore until then,
 * waiting again after each signal.
 */
#include "reporter/base/platform/semaphore_wait.h"

#include <time.h>

#include <cerrno>

namespace rudevudid::capture {

bool WaitSemaphoreFor(sem_t& semaphore, std::int64_t nanoseconds) {
    constexpr std::int64_t kSecond = 1'000'000'000;
    // sem_timedwait takes a point of the real-time clock, not a span.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += static_cast<time_t>(nanoseconds / kSecond);
    deadline.tv_nsec += static_cast<long>(nanoseconds % kSecond);
    // Each part is below one second, so a single carry is enough: 0.7 s plus 0.6 s is stored as
    // one more second and 0.3 s.
    if (deadline.tv_nsec >= kSecond) {
        deadline.tv_nsec -= kSecond;
        ++deadline.tv_sec;
    }
    int result;
    while ((result = sem_timedwait(&semaphore, &deadline)) != 0 && errno == EINTR) {
    }
    return result == 0;
}

}  // namespace rudevudid::capture

#include <sys/random.h>

#include <cerrno>
#include <random>

#include "reporter/outputs/mail/platform/random_numbers.h"

namespace rudevudid::delivery::platform {

uint32_t RandomNumber() {
    uint32_t number = 0;
    ssize_t got;
    do {
        got = ::getrandom(&number, sizeof number, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof number)) {
        return number;
    }
    // A kernel without getrandom: the library's device source still reads the system's.
    return std::random_device{}();
}

}  // namespace rudevudid::delivery::platform

/*
 * Reads the user's name, the host name and a monotonic millisecond clock through POSIX calls.
 */
#include <pwd.h>
#include <unistd.h>

#include <ctime>

#include "reporter/outputs/mail/platform/local_identity.h"

namespace rudevudid::delivery::platform {

std::string MailDisplayName() {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return "";
    }
    const std::string gecos = entry.pw_gecos != nullptr ? entry.pw_gecos : "";
    // GECOS holds comma-separated fields; the full name is the text before the first comma.
    const std::string fullName = gecos.substr(0, gecos.find(','));
    return !fullName.empty() ? fullName : std::string(entry.pw_name);
}

std::string LocalHostName() {
    char host[256] = "";
    // The buffer starts zeroed and one byte is held back, so the name stays terminated even when
    // it is cut.
    if (::gethostname(host, sizeof host - 1) != 0) {
        return "localhost";
    }
    return host;
}

unsigned long long TickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // CLOCK_MONOTONIC does not move when the wall clock is changed.
    return static_cast<unsigned long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace rudevudid::delivery::platform

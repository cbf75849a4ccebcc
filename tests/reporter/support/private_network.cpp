/*
 * Moves the whole test program into a new network namespace whose only interface is a loopback
 * that it brings up, so nothing the tests send leaves the machine. A static initializer runs this
 * before main and any thread; a plain unshare needs privilege, so an ordinary user falls back to a
 * user namespace of his own.
 */
#include "reporter/support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace rudevudid::testing {
namespace {

// True only when the whole text went out in one write; a short write counts as failure.
bool WriteFile(const char* path, const std::string& text) {
    const int file = ::open(path, O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        return false;
    }
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(file);
    return written;
}

// An ordinary user may still own a namespace of his own: the user namespace maps him onto
// himself and gives him the right to configure the new network namespace.
bool UnshareAsUser() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        return false;
    }
    // The kernel requires setgroups to be denied before an unprivileged process writes gid_map;
    // each map line "id id 1" maps that one id onto itself.
    return WriteFile("/proc/self/setgroups", "deny") &&
           WriteFile("/proc/self/uid_map",
                     std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           WriteFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

void BringLoopbackUp() {
    const int control = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    // The zeroed request and a copy of at most IFNAMSIZ-1 bytes keep the name terminated; a new
    // namespace's loopback starts down, so its flags are read, UP and RUNNING are added, and the
    // flags are written back.
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (control < 0 || ::ioctl(control, SIOCGIFFLAGS, &request) != 0) {
        std::fprintf(stderr, "Cannot read the loopback's flags: %s\n", std::strerror(errno));
        std::exit(1);
    }
    request.ifr_flags |= IFF_UP | IFF_RUNNING;
    if (::ioctl(control, SIOCSIFFLAGS, &request) != 0) {
        std::fprintf(stderr, "Cannot bring the loopback up: %s\n", std::strerror(errno));
        std::exit(1);
    }
    ::close(control);
}

}  // namespace

void EnterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0 && !UnshareAsUser()) {
        std::fprintf(stderr,
                     "These tests run in a network namespace of their own, so that nothing "
                     "they send can leave the machine; making one failed (%s). Run them as root "
                     "or allow user namespaces.\n",
                     std::strerror(errno));
        std::exit(1);
    }
    BringLoopbackUp();
}

namespace {

// Before main, and so before any thread of the test program.
const bool kInPrivateNetwork = (EnterPrivateNetwork(), true);

}  // namespace

}  // namespace rudevudid::testing

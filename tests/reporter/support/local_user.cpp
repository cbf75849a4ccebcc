#include "reporter/support/local_user.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace rudevudid::testing {
namespace {

std::string NewUserName() {
    // Unique among the tests that run at once, and short enough for useradd (32 characters).
    static std::atomic<int> made{0};
    return "rdtest" + std::to_string(::getpid()) + "u" + std::to_string(made++);
}

}  // namespace

LocalUser::LocalUser() {
    const std::string name = NewUserName();
    const std::string home = "/home/" + name;
    const ProcessResult made =
        RunProcess("/usr/sbin/useradd",
                   {"--create-home", "--home-dir", home, "--shell", "/usr/sbin/nologin",
                    "--user-group", "--key", "UMASK=0077", name},
                   "/");
    const passwd* entry = made.status == 0 ? ::getpwnam(name.c_str()) : nullptr;
    if (entry == nullptr) {
        throw std::runtime_error("useradd " + name + " failed (" + std::to_string(made.status) +
                                 "): " + made.errors);
    }
    identity_ = {name, entry->pw_uid, entry->pw_gid, home};
}

LocalUser::~LocalUser() {
    // Processes the test left running as this user go with the account.
    RunProcess("/usr/bin/pkill", {"-KILL", "-u", identity_.name}, "/");
    RunProcess("/usr/sbin/userdel", {"--force", "--remove", identity_.name}, "/");
}

}  // namespace rudevudid::testing

#pragma once

#include <sys/types.h>

#include <string>

#include "reporter/support/child_process.h"

namespace rudevudid::testing {

// A user account of this machine made for one test with useradd (a home of its own, mode
// 0700, no login shell) and removed with its home and its processes when the test ends: the
// victim or the other local user of the tests that try what one user can do to another.
// Needs root; throws when the account cannot be made.
class LocalUser {
  public:
    LocalUser();
    ~LocalUser();
    LocalUser(const LocalUser&) = delete;
    LocalUser& operator=(const LocalUser&) = delete;

    const std::string& Name() const { return identity_.name; }
    // What ChildProcess and RunProcess take to run a program as this user.
    const UserIdentity& Identity() const { return identity_; }

  private:
    UserIdentity identity_;
};

}  // namespace rudevudid::testing

// Import redirection through the GOT of a loaded library, and its restoration.

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "reporter/hooks/hooks.h"
#include "reporter/hooks/import_redirect.h"

// The fixture library exports this with C linkage, and its getpid call goes through that library's
// own import slot, which is the slot the tests rewrite.
extern "C" int ImportFixtureProcessId();

namespace rudevudid::capture {
namespace {

// The replacement returns this, so a redirect that missed the slot would show the real process id
// instead.
constexpr int kReplacedProcessId = 4242;

int ReplacementProcessId() {
    return kReplacedProcessId;
}

const std::vector<std::string> kFixtureModule = {"libhook_import_fixture.so"};

bool RedirectGetpid(const void** original) {
    return RedirectImport(kFixtureModule, "libc.so.6", "getpid",
                          reinterpret_cast<const void*>(&ReplacementProcessId), original);
}

TEST(HookImport, RedirectsTheLibrarysSlotAndRestoresIt) {
    // First while the slot is still lazily bound, then once it holds getpid itself.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const void* original = nullptr;
        ASSERT_TRUE(RedirectGetpid(&original));
        // Both rounds expect getpid's own address, including the first round, where the slot is
        // still lazily bound.
        EXPECT_EQ(original, reinterpret_cast<const void*>(&getpid));
        EXPECT_EQ(ImportFixtureProcessId(), kReplacedProcessId);
        // The test compares with the raw system call because this program's own getpid import must
        // stay untouched.
        EXPECT_EQ(getpid(), static_cast<pid_t>(::syscall(SYS_getpid)))
            << "a module that was not named keeps its import";
        // After the restore, the fixture call below binds the slot for real, so the next round
        // starts from the resolved state.
        RestoreAllHooks();
        EXPECT_EQ(ImportFixtureProcessId(), getpid());
    }
}

TEST(HookImport, ChangesNothingForUnknownNames) {
    // original starts non-null, so the check below shows that a failed redirect writes null into
    // it.
    const void* original = &original;
    EXPECT_FALSE(RedirectImport(kFixtureModule, "libnothing-such.so", "getpid",
                                reinterpret_cast<const void*>(&ReplacementProcessId), &original));
    EXPECT_EQ(original, nullptr);
    EXPECT_FALSE(RedirectImport(kFixtureModule, "libc.so.6", "no_such_function_here",
                                reinterpret_cast<const void*>(&ReplacementProcessId), &original));
    // A module that is not loaded fails in the same way.
    EXPECT_FALSE(RedirectImport({"libnot-loaded.so"}, "libc.so.6", "getpid",
                                reinterpret_cast<const void*>(&ReplacementProcessId), &original));
    EXPECT_EQ(ImportFixtureProcessId(), getpid());
}

}  // namespace
}  // namespace rudevudid::capture

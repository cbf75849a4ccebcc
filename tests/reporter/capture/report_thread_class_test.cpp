// The "Class" of the call stack's group headers: the name a program gives its thread.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <future>
#include <string>
#include <thread>

#include "reporter/handling/report/stack_table_entries.h"

namespace rudevudid::capture {
namespace {

std::uint32_t CurrentThreadId() {
    return static_cast<std::uint32_t>(::syscall(SYS_gettid));
}

// The class name of a thread that was given `name` (none when empty), asked while it runs.
std::string ClassNameOfThreadNamed(const std::string& name) {
    std::promise<std::uint32_t> started;
    std::promise<void> asked;
    std::thread thread([&] {
        if (!name.empty()) {
            pthread_setname_np(pthread_self(), name.c_str());
        }
        started.set_value(CurrentThreadId());
        asked.get_future().wait();
    });
    const std::string className = ProcessThreadFacts(started.get_future().get()).className;
    asked.set_value();
    thread.join();
    return className;
}

struct NamedThreadCase {
    const char* name;       // given with pthread_setname_np; empty: never named
    const char* className;  // what the header shows
};

constexpr NamedThreadCase kNamedThreadCases[] = {
    {"paper-feeder", "paper-feeder"},
    {"spooler 15 char", "spooler 15 char"},
    {"", ""},
};

TEST(ThreadClassName, IsTheNameTheProgramGaveTheThread) {
    for (const NamedThreadCase& c : kNamedThreadCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClassNameOfThreadNamed(c.name), c.className);
    }
}

TEST(ThreadClassName, IsEmptyForTheMainThreadAndForAThreadThatIsGone) {
    EXPECT_EQ(ProcessThreadFacts(static_cast<std::uint32_t>(::getpid())).className, "");
    std::uint32_t gone = 0;
    std::thread([&] {
        pthread_setname_np(pthread_self(), "short-lived");
        gone = CurrentThreadId();
    }).join();
    EXPECT_EQ(ProcessThreadFacts(gone).className, "");
}

}  // namespace
}  // namespace rudevudid::capture

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/shared_options_block.h"
#include "reporter/live/platform/ending_signals.h"

namespace rudevudid::live {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The block's name, made before any signal comes: the handler may not allocate. A child of
// fork inherits the handler but not the block.
char blockName[64] = {};
pid_t blockOwner = 0;

void OnEndingSignal(int signal) {
    const int savedErrno = errno;
    RemoveSharedBlockOnSignal();
    // Back to the default action; the signal, blocked while this handler runs, is sent again
    // and ends the program as soon as the handler returns.
    ::signal(signal, SIG_DFL);
    raise(signal);
    errno = savedErrno;
}

}  // namespace

void RemoveSharedBlockOnSignal() {
    if (blockOwner != 0 && getpid() == blockOwner) {
        shm_unlink(blockName);
    }
}

void InstallEndingSignalHandlers() {
    const std::string name = capture::SharedOptionsBlockName(static_cast<std::uint32_t>(getpid()),
                                                             capture::TheRunningModule().handle);
    if (name.size() >= sizeof blockName) {
        return;
    }
    std::memcpy(blockName, name.c_str(), name.size() + 1);
    blockOwner = getpid();
    for (const int signal : kEndingSignals) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace rudevudid::live

#include <sys/uio.h>
#include <unistd.h>

#include "reporter/handling/report/cpu_section.h"

namespace rudevudid::capture {

bool ReadOwnMemory(std::uint64_t address, void* buffer, std::size_t size) {
    // The kernel copies the bytes or reports the unreadable page; nothing here can fault.
    iovec local{buffer, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(size);
}

}  // namespace rudevudid::capture

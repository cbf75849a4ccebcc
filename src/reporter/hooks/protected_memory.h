#pragma once

#include <cstddef>

namespace rudevudid::capture {

// Copies `size` bytes of `data` to `address` even when the pages there are read-only code or
// relocation-protected data: the pages are made writable and executable for the copy, get their
// previous protection back, and the instruction cache is flushed for the range. False when a
// page is not mapped or its protection cannot be changed; then nothing was written.
bool WriteProtectedMemory(void* address, const void* data, std::size_t size);

}  // namespace rudevudid::capture

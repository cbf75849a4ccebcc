/*
 * Serves reads from in-memory bytes and refuses any request that does not fit wholly inside them.
 */
#include "reporter/config/storage/byte_source.h"

namespace rudevudid::capture {

bool MemoryByteSource::Read(uint64_t offset, std::size_t size, std::string& out) const {
    // The subtraction form keeps offset plus size from overflowing.
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
        return false;
    }
    out.assign(bytes_.substr(static_cast<std::size_t>(offset), size));
    return true;
}

}  // namespace rudevudid::capture

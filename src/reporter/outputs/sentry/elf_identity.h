#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace rudevudid::delivery {

// What a module's file says of itself, for the debug images of an event.
struct ElfIdentity {
    bool regularFile = false;  // the file could be opened and is a regular file
    std::uint64_t fileSize = 0;
    std::time_t modified = 0;                // last write
    std::vector<std::uint8_t> buildId;       // the GNU build id note; empty when there is none
    std::optional<std::uint64_t> imageSize;  // from the lowest loadable segment to the end of the
                                             // highest, as mapped; none for a file without them
};

// Reads the file at `path`. Anything but a regular file (a folder, a FIFO, a device) is never
// read, so that a name in a report cannot make the reader wait; a file that is not ELF has no
// build id and no image size.
ElfIdentity ReadElfIdentity(const std::string& path);

}  // namespace rudevudid::delivery

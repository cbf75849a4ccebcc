// rddebugdata: writes the binary debug data of an ELF file, generated from its DWARF, for the
// build step that puts it into the program's stored block.
//
//   rddebugdata PROGRAM OUTPUT

#include <cstdio>
#include <exception>
#include <fstream>

#include "reporter/capture/debug/debug_data_generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: rddebugdata PROGRAM OUTPUT\n", stderr);
        return 2;
    }
    try {
        const std::vector<std::uint8_t> data = rudevudid::capture::GenerateDebugData(argv[1]);
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "rddebugdata: %s: cannot be written\n", argv[2]);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rddebugdata: %s\n", error.what());
        return 1;
    }
    return 0;
}

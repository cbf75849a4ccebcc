// rddebugdata: writes the binary debug data of an ELF file, generated from its DWARF, for the
// build step that puts it into the program's stored block.
//
//   rddebugdata [--password TEXT] PROGRAM OUTPUT
//
// With a password the names are protected with it (give rdstore the same --debug-password).
// A program without DWARF gets the functions of its symbol table alone, with a warning: its
// build goes on, and its call stacks name functions without files or lines.

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "reporter/capture/debug/debug_data_generator.h"

int main(int argc, char** argv) {
    std::string password;
    int first = 1;
    if (argc == 5 && std::string(argv[1]) == "--password") {
        password = argv[2];
        first = 3;
    }
    if (argc - first != 2) {
        std::fputs("usage: rddebugdata [--password TEXT] PROGRAM OUTPUT\n", stderr);
        return 2;
    }
    const char* program = argv[first];
    const char* output = argv[first + 1];
    try {
        const rudevudid::capture::GeneratedDebugData generated =
            rudevudid::capture::GenerateModuleDebugData(program, password);
        if (!generated.fromDwarf) {
            std::fprintf(stderr,
                         "rddebugdata: warning: %s has no DWARF debug information: its call "
                         "stacks name functions from its symbol table, without files or lines\n",
                         program);
        }
        const std::vector<std::uint8_t>& data = generated.bytes;
        std::ofstream out(output, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        out.close();
        if (!out) {
            std::fprintf(stderr, "rddebugdata: %s: cannot be written\n", output);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "rddebugdata: %s\n", error.what());
        return 1;
    }
    return 0;
}

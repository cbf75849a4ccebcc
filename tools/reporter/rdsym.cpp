// rdsym: resolves addresses of a report's call stack to unit, class, procedure and line.
//
//   rdsym [--source=own|dwarf|symtab|exports] [--debug-data=FILE] [--password=TEXT]
//         [--inlined] PROGRAM ADDRESS...
//
// Addresses are hexadecimal offsets from the program's load base. Each gives one line of
// tab-separated fields: address, module, unit, class, procedure, line, line offset, source.
// With --inlined the calls inlined at the address come first, one line each, innermost first,
// their procedure marked as the report's call-stack table marks it.
// The program's own debug data comes from its stored block (its names deciphered with
// --password when they are protected), or from --debug-data, a file as rddebugdata writes it.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "reporter/capture/debug/debug_data_writer.h"
#include "reporter/capture/debug/elf_image.h"
#include "reporter/capture/debug/module_debug_info.h"
#include "reporter/capture/debug/stored_debug_data.h"
#include "reporter/capture/stack/stack_entry.h"

namespace {

using rudevudid::capture::DebugSource;

constexpr const char* kUsage =
    "usage: rdsym [--source=own|dwarf|symtab|exports] [--debug-data=FILE] [--password=TEXT]\n"
    "             [--inlined] PROGRAM ADDRESS...\n";

std::optional<DebugSource> ParseSource(const char* name) {
    for (DebugSource source :
         {DebugSource::Own, DebugSource::Dwarf, DebugSource::Symtab, DebugSource::Exports}) {
        if (std::strcmp(name, rudevudid::capture::DebugSourceName(source)) == 0) {
            return source;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ParseAddress(const char* text) {
    const char* digits = text;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits += 2;
    }
    if (*digits == '\0' || std::strlen(digits) > 16 ||
        std::strspn(digits, "0123456789abcdefABCDEF") != std::strlen(digits)) {
        return std::nullopt;
    }
    return std::strtoull(digits, nullptr, 16);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace rudevudid::capture;
    std::optional<DebugSource> only;
    std::string debugDataFile;
    std::optional<std::string> password;
    bool inlined = false;
    int argument = 1;
    for (; argument < argc && std::strncmp(argv[argument], "--", 2) == 0; ++argument) {
        const char* option = argv[argument];
        if (std::strncmp(option, "--source=", 9) == 0) {
            only = ParseSource(option + 9);
            if (!only) {
                std::fprintf(stderr, "rdsym: unknown source \"%s\"\n%s", option + 9, kUsage);
                return 2;
            }
        } else if (std::strncmp(option, "--debug-data=", 13) == 0) {
            debugDataFile = option + 13;
        } else if (std::strncmp(option, "--password=", 11) == 0) {
            password = option + 11;
        } else if (std::strcmp(option, "--inlined") == 0) {
            inlined = true;
        } else {
            std::fprintf(stderr, "rdsym: unknown option \"%s\"\n%s", option, kUsage);
            return 2;
        }
    }
    if (argc - argument < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string program = argv[argument++];
    auto image = std::make_shared<ElfImage>(program);
    if (!image->valid()) {
        std::fprintf(stderr, "rdsym: %s: not a readable ELF file\n", program.c_str());
        return 1;
    }
    std::optional<OwnDebugData> own;
    if (only && *only != DebugSource::Own) {
        // Another source alone: the stored block need not be read.
    } else if (debugDataFile.empty()) {
        own = ReadOwnDebugData(program, password);
    } else {
        std::ifstream in(debugDataFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "rdsym: %s: cannot be read\n", debugDataFile.c_str());
            return 1;
        }
        own = OwnDebugData{{std::istreambuf_iterator<char>(in), {}},
                           kDebugDataVersion,
                           std::make_shared<PlainDebugNames>()};
    }
    ModuleDebugInfo module(
        program, std::move(own),
        [image](std::uint64_t offset, std::span<std::uint8_t> out) {
            return image->Read(offset, out);
        },
        true);
    const std::string moduleName = BaseName(program);
    int status = 0;
    for (; argument < argc; ++argument) {
        const std::optional<std::uint64_t> address = ParseAddress(argv[argument]);
        if (!address) {
            std::fprintf(stderr, "rdsym: \"%s\" is not a hexadecimal address\n", argv[argument]);
            status = 1;
            continue;
        }
        const DebugAnswer answer = module.Resolve(*address, only);
        for (const TRDDebugLocation& call :
             inlined ? answer.inlined : std::vector<TRDDebugLocation>()) {
            std::printf("%016" PRIx64 "\t%s\t%s\t%s\t%s%s\t%d\t%d\t%s\n", *address,
                        moduleName.c_str(), call.unit.c_str(), call.className.c_str(),
                        call.procedure.c_str(), std::string(kInlinedMark).c_str(), call.line,
                        call.lineOffset, DebugSourceName(answer.source));
        }
        std::printf("%016" PRIx64 "\t%s\t%s\t%s\t%s\t%d\t%d\t%s\n", *address, moduleName.c_str(),
                    answer.unit.c_str(), answer.className.c_str(), answer.procedure.c_str(),
                    answer.line, answer.lineOffset, DebugSourceName(answer.source));
    }
    return status;
}

// libFuzzer target for everything that reads stored options: the RDDATA section, the appended
// block, the options stream of every version, whole ELF images, the shared block's data, the
// Name=value lines of rdopts, and the codecs that read untrusted bytes. The first byte chooses
// the reader. Nothing may crash, hang or read out of bounds; options that load must save and
// load back to the same options.
//
// With RD_FUZZ_SEEDS=folder in the environment it first writes one valid input per reader into
// that folder, for a corpus to start from.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "reporter/base/codecs/base64.h"
#include "reporter/base/codecs/block_cipher.h"
#include "reporter/base/xml/xml_item.h"
#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/storage/byte_source.h"
#include "reporter/config/storage/stored_block.h"
#include "reporter/config/storage/zlib_data.h"

using namespace rudevudid::capture;

namespace {

enum Reader : uint8_t { kSection, kAppended, kStream, kImage, kLines, kCodecs, kReaders };

// Options that loaded must come back unchanged through the current layout (after one save,
// which drops the line end of single-line texts).
void CheckRoundTrip(const TRurudoModuleOptions& loaded) {
    TRurudoModuleOptions once("", false);
    once.LoadFromBytes(loaded.SaveToBytes());
    TRurudoModuleOptions twice("", false);
    twice.LoadFromBytes(once.SaveToBytes());
    if (!once.SameOptions(twice)) {
        __builtin_trap();
    }
}

void LoadBlockOptions(const StoredBlock& block) {
    TRurudoModuleOptions options("", false);
    options.LoadFromBytes(block.options, block.version);
    CheckRoundTrip(options);
}

void WriteSeed(const std::string& folder, const std::string& name, Reader reader,
               const std::string& bytes) {
    std::ofstream(folder + "/" + name, std::ios::binary) << static_cast<char>(reader) << bytes;
}

void WriteSeeds(const std::string& folder) {
    TRurudoModuleOptions options("", false);
    options.SetSpareSwitch(1);
    options.ExceptionFilters().Add({true, "std::bad_alloc", "Memory", 1, 2, 2, 1});
    StoredBlock block;
    block.compilationTime = 45000;
    block.leakTrackingFlags = 0x1E;
    block.routines = {{1, 2, 3}};
    block.options = options.SaveToBytes();
    block.hasDebugPart = true;
    block.checkWord = ProtectedCheckWord("");
    block.debugData = "debug";
    WriteSeed(folder, "section", kSection, SerializeStoredBlockSection(block));
    WriteSeed(folder, "appended", kAppended,
              SerializeAppendedStoredBlock(block).substr(
                  0, SerializeAppendedStoredBlock(block).size() - 8));
    WriteSeed(folder, "stream", kStream, std::string("\x76\x17", 2) + block.options);
    WriteSeed(folder, "image", kImage, "program bytes" + SerializeAppendedStoredBlock(block));
    std::string lines;
    for (const std::string& line : OptionsToLines(options)) {
        lines += line + "\n";
    }
    WriteSeed(folder, "lines", kLines, lines);
    WriteSeed(folder, "codecs", kCodecs, DeflateZlib("Zm9vYmFy \xC3\xA9<>"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* folder = std::getenv("RD_FUZZ_SEEDS")) {
        WriteSeeds(folder);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto reader = static_cast<Reader>(data[0] % kReaders);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (reader) {
            case kSection:
                LoadBlockOptions(ParseStoredBlockSection(input));
                break;
            case kAppended:
                LoadBlockOptions(ParseAppendedStoredBlock(input));
                break;
            case kStream: {
                if (input.size() < 2) {
                    return 0;
                }
                const int version = static_cast<uint8_t>(input[0]) | static_cast<uint8_t>(input[1])
                                                                         << 8;
                TRurudoModuleOptions options("", false);
                options.LoadFromBytes(input.substr(2), version);
                CheckRoundTrip(options);
                break;
            }
            case kImage: {
                const MemoryByteSource image(input);
                TRurudoModuleOptions options("", false);
                const StoredOptionsResult result = LoadStoredOptions(image, options);
                if (!result.found && !options.SameOptions(TRurudoModuleOptions("", false))) {
                    __builtin_trap();  // every failure must leave the defaults
                }
                break;
            }
            case kLines: {
                TRurudoModuleOptions options("", false);
                std::size_t start = 0;
                while (start <= input.size()) {
                    std::size_t end = input.find('\n', start);
                    if (end == std::string_view::npos) {
                        end = input.size();
                    }
                    try {
                        ApplyOptionLine(options, input.substr(start, end - start));
                    } catch (const EConvertError&) {
                    }
                    start = end + 1;
                }
                TRurudoModuleOptions copy("", false);
                for (const std::string& line : OptionsToLines(options)) {
                    ApplyOptionLine(copy, line);
                }
                if (!copy.SameOptions(options)) {
                    __builtin_trap();  // the printed form must read back
                }
                CheckRoundTrip(options);
                break;
            }
            case kCodecs: {
                try {
                    InflateZlib(input, 1 << 20);
                } catch (const EOptionsFormatError&) {
                }
                if (DecodeBase64(EncodeBase64(input)) != input) {
                    __builtin_trap();
                }
                DecodeBase64(input);
                EscapeXmlValue(input);
                const BlockCipher cipher("fuzz");
                if (cipher.CipherEncrypt(cipher.CipherDecrypt(input)) != input) {
                    __builtin_trap();
                }
                break;
            }
            default:
                break;
        }
    } catch (const EOptionsFormatError&) {
        // Malformed input is refused; that is the expected outcome.
    }
    return 0;
}

// Throughput of decoding and formatting the .text of the C library: TDisAsm against Capstone's
// decode-and-print and Zydis's decode-and-format to Intel text. bench/disasm_ratio.sh adds
// objdump and prints the ratios.

#include <Zydis/Zydis.h>
#include <benchmark/benchmark.h>
#include <capstone/capstone.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "reporter/x86/dis_asm.h"

namespace {

const char* const kFile = "/lib/x86_64-linux-gnu/libc.so.6";

// One section's bytes copied out of the file, with the virtual address it is loaded at, which each
// decoder is given so that branch targets print as in the loaded library.
struct Text {
    std::vector<std::uint8_t> bytes;
    std::uint64_t address = 0;
};

const Text& LibcText() {
    // Built on the first call only, so the file is read and parsed once however many benchmarks
    // and iterations use it.
    static const Text text = [] {
        Text result;
        std::ifstream file(kFile, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto* header = reinterpret_cast<const Elf64_Ehdr*>(data.data());
        // The section header table starts e_shoff bytes into the file, and entry e_shstrndx is the
        // section holding every section's name; sh_name is an offset into it.
        auto* sections = reinterpret_cast<const Elf64_Shdr*>(data.data() + header->e_shoff);
        const char* names = data.data() + sections[header->e_shstrndx].sh_offset;
        // The loop does not stop at the first match, so if several sections are named .text the
        // last one is kept; if none is, bytes stay empty and every benchmark decodes nothing.
        for (int i = 0; i < header->e_shnum; ++i) {
            if (std::string(names + sections[i].sh_name) == ".text") {
                auto* begin =
                    reinterpret_cast<const std::uint8_t*>(data.data()) + sections[i].sh_offset;
                result.bytes.assign(begin, begin + sections[i].sh_size);
                result.address = sections[i].sh_addr;
            }
        }
        return result;
    }();
    return text;
}

void TDisAsmDecodeAndFormat(benchmark::State& state) {
    const Text& text = LibcText();
    rudevudid::delivery::TDisAsm decoder;
    std::size_t characters = 0;
    std::string line;
    for (auto _ : state) {
        std::size_t offset = 0;
        while (offset < text.bytes.size()) {
            // Decode writes one instruction's text into line and returns how far to advance; the
            // remaining length is passed so it cannot read past the section.
            offset += decoder.Decode(text.bytes.data() + offset, text.bytes.size() - offset,
                                     text.address + offset, line);
            characters += line.size();
        }
    }
    benchmark::DoNotOptimize(characters);
    // Throughput counts section bytes per pass: for instance 50 iterations over a 2,000,000-byte
    // section report 100,000,000 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes.size()));
}

void CapstoneDecodeAndPrint(benchmark::State& state) {
    const Text& text = LibcText();
    csh handle;
    if (cs_open(CS_ARCH_X86, CS_MODE_64, &handle) != CS_ERR_OK) {
        state.SkipWithError("cs_open failed");
        return;
    }
    cs_option(handle, CS_OPT_SYNTAX, CS_OPT_SYNTAX_INTEL);
    // With SKIPDATA on, bytes that do not decode are passed over as data instead of ending the
    // cs_disasm_iter loop, so the whole section is walked.
    cs_option(handle, CS_OPT_SKIPDATA, CS_OPT_ON);
    cs_insn* instruction = cs_malloc(handle);
    std::size_t characters = 0;
    for (auto _ : state) {
        // cs_disasm_iter advances code, size and address in place, so each pass restarts them at
        // the section's start.
        const std::uint8_t* code = text.bytes.data();
        std::size_t size = text.bytes.size();
        std::uint64_t address = text.address;
        while (cs_disasm_iter(handle, &code, &size, &address, instruction)) {
            // Mnemonic and operand text are counted without any separator between them.
            characters += std::strlen(instruction->mnemonic) + std::strlen(instruction->op_str);
        }
    }
    benchmark::DoNotOptimize(characters);
    cs_free(instruction, 1);
    cs_close(&handle);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes.size()));
}

// Bytes that do not decode are stepped over one at a time, as the other two do.
void ZydisDecodeAndFormat(benchmark::State& state) {
    const Text& text = LibcText();
    ZydisDecoder decoder;
    ZydisFormatter formatter;
    if (ZYAN_FAILED(ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64)) ||
        ZYAN_FAILED(ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL))) {
        state.SkipWithError("Zydis initialisation failed");
        return;
    }
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    char line[256];
    std::size_t characters = 0;
    for (auto _ : state) {
        std::size_t offset = 0;
        while (offset < text.bytes.size()) {
            if (ZYAN_FAILED(ZydisDecoderDecodeFull(&decoder, text.bytes.data() + offset,
                                                   text.bytes.size() - offset, &instruction,
                                                   operands))) {
                ++offset;
                continue;
            }
            // Passing the runtime address lets relative operands print as absolute targets; only
            // the visible operands are formatted.
            ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                            instruction.operand_count_visible, line, sizeof line,
                                            text.address + offset, nullptr);
            characters += std::strlen(line);
            offset += instruction.length;
        }
    }
    benchmark::DoNotOptimize(characters);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.bytes.size()));
}

BENCHMARK(TDisAsmDecodeAndFormat)->Unit(benchmark::kMillisecond);
BENCHMARK(CapstoneDecodeAndPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(ZydisDecodeAndFormat)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// rdopts: shows and changes the reporter options stored in a program, for the people who ship
// programs with the reporter.
#include <cmath>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/storage/stored_block.h"
#include "stored_block_writer.h"

namespace {

using namespace rudevudid;

// Printed on standard output for --help, and on standard error when the arguments match no
// command.
constexpr char kUsage[] =
    "usage: rdopts show PROGRAM              the options stored in PROGRAM, one Name=value a line\n"
    "       rdopts defaults                  the reporter's default options in the same form\n"
    "       rdopts set PROGRAM Name=value... changes options stored in PROGRAM\n"
    "       rdopts info PROGRAM              the stored block's version, time, flags and sizes\n"
    "Numbers and flag sets are decimal, booleans 0 or 1; in texts CR, LF and backslash are\n"
    "written \\r, \\n and \\\\. CustomTexts[i]=text sets text i (0 to 157);\n"
    "ExceptionFilters[i]=active,class,message,scope,dialog,handling,action sets filter i\n"
    "(i = the number of filters adds one; a comma inside the texts is written \\,),\n"
    "ExceptionFilters[i]= deletes filter i and ExceptionFilters= deletes them all.\n";

// Prints one line per item from OptionsToLines, the same Name=value form that set accepts.
void PrintLines(const capture::TRurudoModuleOptions& options) {
    for (const std::string& line : capture::OptionsToLines(options)) {
        std::cout << line << '\n';
    }
}

// The program's block, or a clear error when it has none or it cannot be used.
capture::StoredBlock ReadBlock(const std::string& program, capture::StoredBlockLocation* where) {
    // Exceptions raised while reading are rethrown with the program name added. An empty result
    // means there is no block at all and gets its own message. `where` receives the block's form,
    // offset and size for info.
    std::optional<capture::StoredBlock> block;
    try {
        block = capture::ReadStoredBlockFromFile(program, false, where);
    } catch (const std::exception& error) {
        throw std::runtime_error(program + ": the stored block cannot be used: " + error.what());
    }
    if (!block) {
        throw std::runtime_error(program +
                                 " has no stored block (no RDDATA section and no appended "
                                 "block); rdstore writes one.");
    }
    return *block;
}

// The block's version goes with the bytes so that they are decoded the way that version wrote
// them. Errors are rethrown with the program name added.
void LoadOptions(const std::string& program, const capture::StoredBlock& block,
                 capture::TRurudoModuleOptions& options) {
    try {
        options.LoadFromBytes(block.options, block.version);
    } catch (const std::exception& error) {
        throw std::runtime_error(program + ": the stored options cannot be read: " + error.what());
    }
}

// A day count of 0 prints as "unknown". Any other value is converted to Unix seconds and formatted
// in UTC; if gmtime_r fails or strftime finds the 64-byte buffer too small, the result is also
// "unknown".
std::string FormatTime(double days) {
    if (days == 0) {
        return "unknown";
    }
    const std::time_t seconds = capture::UnixTimeFromDayCount(days);
    std::tm utc{};
    char text[64];
    if (gmtime_r(&seconds, &utc) == nullptr ||
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc) == 0) {
        return "unknown";
    }
    return text;
}

// Asking for help exits with 0, while no arguments at all prints the same text and exits with 2. A
// known command with the wrong number of arguments falls through to the usage text on standard
// error.
int Run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return args.empty() ? 2 : 0;
    }
    const std::string& command = args[0];
    if (command == "defaults" && args.size() == 1) {
        // Built with an empty name and false, and no stored bytes loaded, so it holds the
        // defaults.
        PrintLines(capture::TRurudoModuleOptions("", false));
        return 0;
    }
    if ((command == "show" || command == "info") && args.size() == 2) {
        capture::StoredBlockLocation where;
        const capture::StoredBlock block = ReadBlock(args[1], &where);
        if (command == "info") {
            // int{} makes the uint8_t flags print as numbers rather than characters.
            // EmptyPasswordValid is 1 only when the version is at least 500, the block has a debug
            // part and the check word accepts an empty password.
            std::cout << "Form="
                      << (where.form == capture::StoredBlockForm::kSection ? "RDDATA section"
                                                                           : "appended block")
                      << "\nOffset=" << where.offset << "\nSize=" << where.size
                      << "\nVersion=" << block.version
                      << "\nCompilationTime=" << FormatTime(block.compilationTime)
                      << "\nLeakTrackingFlags=" << int{block.leakTrackingFlags}
                      << "\nLeakUseExecutableFlags=" << int{block.leakUseExecutableFlags}
                      << "\nRoutines=" << block.routines.size()
                      << "\nOptionsSize=" << block.options.size()
                      << "\nDebugDataSize=" << block.debugData.size() << "\nEmptyPasswordValid="
                      << (block.version >= 500 && block.hasDebugPart &&
                                  capture::CheckWordValid(block.checkWord, "")
                              ? 1
                              : 0)
                      << '\n';
            return 0;
        }
        capture::TRurudoModuleOptions options("", false);
        LoadOptions(args[1], block, options);
        PrintLines(options);
        return 0;
    }
    if (command == "set" && args.size() >= 3) {
        const std::string& program = args[1];
        capture::StoredBlock block = ReadBlock(program, nullptr);
        // Blocks older than version 6000 are refused before anything is changed.
        if (block.version < 6000) {
            throw std::runtime_error(program + ": the block was written by version " +
                                     std::to_string(block.version) +
                                     "; only blocks of version 6000 and later are rewritten.");
        }
        capture::TRurudoModuleOptions options("", false);
        LoadOptions(program, block, options);
        // Settings are applied in command-line order on top of the options already stored.
        for (std::size_t i = 2; i < args.size(); ++i) {
            capture::ApplyOptionLine(options, args[i]);
        }
        // Only the options bytes change: the version, time, flags, routines and debug data are
        // written back as they were read. The default objcopy is always used here.
        block.options = options.SaveToBytes();
        tools::WriteStoredBlock(program, block, tools::DefaultObjcopy());
        return 0;
    }
    std::cerr << kUsage;
    return 2;
}

}  // namespace

// Every failure arrives as an exception, is printed after "rdopts: ", and gives exit status 1.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "rdopts: " << error.what() << "\n";
        return 1;
    }
}

// rdstore: the build step that gives a program its block of stored settings. It writes the
// options (the defaults, changed by the Name=value settings given), the compilation time, the
// leak-tracking flags, the check word of the debug-data password and the debug data, and the
// program's version beside them.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/storage/stored_block.h"
#include "stored_block_writer.h"

namespace {

using namespace rudevudid;

constexpr char kUsage[] =
    "usage: rdstore [options] PROGRAM [Name=value...]\n"
    "Writes PROGRAM's stored block: the reporter's default options changed by the settings\n"
    "given (in the form rdopts prints), with the build's compilation time.\n"
    "  --compilation-time SECONDS  Unix time of the build (default: SOURCE_DATE_EPOCH, else now)\n"
    "  --leak-flags N              leak-tracking flags (default 0x1E: tracking off)\n"
    "  --leak-use-executable N     a library uses the executable's leak flags (default 1)\n"
    "  --debug-password TEXT       password of the protected debug data (default: none)\n"
    "  --debug-data FILE           the program's binary debug data (default: none yet)\n"
    "  --objcopy PATH              objcopy to add the RDDATA section with\n"
    "  --version TEXT              the program's version, shown in its reports (default: none;\n"
    "                              --version= with nothing after it stores none)\n";

// strtoul with base 0 accepts "30", "0x1E" or "036" (octal). A leading '-' is rejected explicitly,
// since strtoul would otherwise wrap it to a large value. Trailing text or a value above `maximum`
// is rejected too, so "256" fails when the maximum is 255.
unsigned long Number(const std::string& option, const std::string& text, unsigned long maximum) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value > maximum || text[0] == '-') {
        throw std::runtime_error("Bad value \"" + text + "\" for " + option + ".");
    }
    return value;
}

// Reads the file in binary mode, all of it, with no conversion of line ends.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Cannot read " + path + ".");
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The block starts from fixed defaults that the options may change. One pass over the arguments
// takes the first word not starting with "--" as the program and every later one as a setting.
int Run(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    capture::StoredBlock block;
    block.version = capture::kOptionsVersion;
    block.leakTrackingFlags = 0x1E;
    block.leakUseExecutableFlags = 1;
    // Always set, so every block rdstore writes carries the check word and the debug data, even
    // when both are empty.
    block.hasDebugPart = true;
    // Taken from BuildTime unless --compilation-time overrides it later in the loop.
    std::time_t compiled = tools::BuildTime();
    std::string password;
    std::string objcopy = tools::DefaultObjcopy();
    std::string program;
    std::vector<std::string> settings;
    std::string version;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances `i` past the option's value, so the loop does not read that value as the
        // program or a setting. Throws when the option is the last word.
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) {
                throw std::runtime_error(arg + " needs a value.");
            }
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--compilation-time") {
            compiled = static_cast<std::time_t>(Number(arg, value(), 0xFFFFFFFFFFul));
        } else if (arg == "--leak-flags") {
            // The maximum of 255 keeps the cast to uint8_t lossless.
            block.leakTrackingFlags = static_cast<uint8_t>(Number(arg, value(), 255));
        } else if (arg == "--leak-use-executable") {
            block.leakUseExecutableFlags = static_cast<uint8_t>(Number(arg, value(), 255));
        } else if (arg == "--debug-password") {
            password = value();
        } else if (arg == "--debug-data") {
            block.debugData = ReadWholeFile(value());
        } else if (arg == "--objcopy") {
            objcopy = value();
        } else if (arg == "--version") {
            version = value();
        } else if (arg.rfind("--version=", 0) == 0) {
            // The build passes its version in this form, empty when it has none.
            version = arg.substr(std::string_view("--version=").size());
        } else if (arg.rfind("--", 0) == 0) {
            // Any other word starting with "--" is unknown. The "--version=" form is tested first
            // so that it never reaches this branch.
            throw std::runtime_error("Unknown option " + arg + ".\n" + kUsage);
        } else if (program.empty()) {
            program = arg;
        } else {
            settings.push_back(arg);
        }
    }
    // Without a program, the usage text goes to standard error with status 2 and nothing is
    // written.
    if (program.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    // The settings are applied to the defaults before any write, so a bad setting throws while the
    // program is still untouched.
    capture::TRurudoModuleOptions options("", false);
    for (const std::string& setting : settings) {
        capture::ApplyOptionLine(options, setting);
    }
    // The block is written first and the version after it, as a separate write. An empty version,
    // including one from "--version=", skips that second write.
    block.compilationTime = capture::DayCountFromUnixTime(compiled);
    block.options = options.SaveToBytes();
    // With no --debug-password the password is empty, and the check word is derived from that.
    block.checkWord = capture::ProtectedCheckWord(password);
    tools::WriteStoredBlock(program, block, objcopy);
    if (!version.empty()) {
        tools::WriteModuleVersion(program, version, objcopy);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "rdstore: " << error.what() << "\n";
        return 1;
    }
}

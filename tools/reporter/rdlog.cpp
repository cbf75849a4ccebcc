// rdlog: reads and changes a reporter log (".rdl") from the command line.

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "reporter/handling/log/log_file.h"
#include "reporter/outputs/sentry/sentry_event.h"

namespace {

using rudevudid::capture::TLogFile;

// Shown after the message of every UsageError, on standard error, with exit status 2.
constexpr std::string_view kUsage =
    "usage: rdlog count LOG\n"
    "       rdlog list LOG\n"
    "       rdlog show LOG N\n"
    "       rdlog item LOG N ITEM\n"
    "       rdlog set LOG N ITEM VALUE LABEL\n"
    "       rdlog add LOG LIMIT          (the report text on standard input)\n"
    "       rdlog find LOG ITEM VALUE\n"
    "       rdlog xml LOG\n"
    "       rdlog sentry LOG N           (entry N as an event of a Sentry-compatible service)\n"
    "Entries are numbered from 0, oldest first; ITEM is an item number such as 2.8.\n";

// A failure the user can act on; the message is printed after "rdlog: ".
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A failure about the file or its entries rather than the command line; main prints it without the
// usage text and exits with status 1.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The whole text must be one decimal int: from_chars stops at the first non-digit, so the end
// check rejects "3x". Empty text, a leading '+' or space, or a value outside int range give
// nullopt. "-1" gives -1.
std::optional<int> ParseInt(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The log named on the command line, which must exist: a collector who mistypes a name wants
// to hear so, not to see an empty log.
TLogFile OpenExisting(const std::string& path, bool readOnly) {
    // stat runs before TLogFile is built, so a missing file is reported with the system's reason
    // (for example "No such file or directory") instead of being opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw CommandError("cannot open \"" + path + "\": " + std::strerror(errno));
    }
    // A folder passes stat, so it needs its own check.
    if (S_ISDIR(status.st_mode)) {
        throw CommandError("cannot open \"" + path + "\": it is a folder");
    }
    return TLogFile(path, readOnly);
}

// A word that is not a number is a usage error and the usage text follows it. A number outside 0
// to count-1 is a command error that names the count: with 3 entries, "3" fails and "2" passes.
int EntryIndex(const TLogFile& log, std::string_view text) {
    const std::optional<int> index = ParseInt(text);
    if (!index) {
        throw UsageError("the entry number \"" + std::string(text) + "\" is not a number");
    }
    if (*index < 0 || *index >= log.EntryCount()) {
        throw CommandError("there is no entry " + std::string(text) + ": the log has " +
                           std::to_string(log.EntryCount()) + " entries");
    }
    return *index;
}

// The count includes the command word itself. args[0] is always present because Run has already
// rejected an empty list.
void RequireArguments(const std::vector<std::string>& args, std::size_t count) {
    if (args.size() != count) {
        throw UsageError("wrong number of arguments for \"" + args[0] + "\"");
    }
}

// The first word picks the branch, and each branch checks its argument count before touching the
// log. Reading commands open the log read-only, while set and add open it writable. The result is
// 0 on success; every failure arrives as an exception.
int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        throw UsageError("no command given");
    }
    const std::string& command = args[0];
    if (command == "count") {
        RequireArguments(args, 2);
        std::cout << OpenExisting(args[1], true).EntryCount() << '\n';
    } else if (command == "list") {
        RequireArguments(args, 2);
        const TLogFile log = OpenExisting(args[1], true);
        for (int index = 0; index < log.EntryCount(); ++index) {
            std::cout << index;
            // One line per entry: its number, then these four items, separated by tabs.
            for (const char* item : {"2.1", "2.5", "2.7", "2.8"}) {
                std::cout << '\t' << log.GetEntryItem(item, index);
            }
            std::cout << '\n';
        }
    } else if (command == "show") {
        RequireArguments(args, 3);
        const TLogFile log = OpenExisting(args[1], true);
        // The index is checked only after the log is open, because the range test needs
        // EntryCount.
        std::cout << log.EntryText(EntryIndex(log, args[2]));
    } else if (command == "item") {
        RequireArguments(args, 4);
        const TLogFile log = OpenExisting(args[1], true);
        std::cout << log.GetEntryItem(args[3], EntryIndex(log, args[2])) << '\n';
    } else if (command == "set") {
        RequireArguments(args, 6);
        TLogFile log = OpenExisting(args[1], false);
        // FlushLog is reached only when SetEntryItem reports success.
        if (!log.SetEntryItem(args[3], args[4], EntryIndex(log, args[2]), args[5])) {
            throw CommandError("entry " + args[2] + " has no item " + args[3] +
                               " and no group to add it to");
        }
        log.FlushLog();
    } else if (command == "add") {
        RequireArguments(args, 3);
        const std::optional<int> limit = ParseInt(args[2]);
        // Only -1 or values of 1 and above pass, so "0" and "-2" are rejected.
        if (!limit || (*limit < 1 && *limit != -1)) {
            throw UsageError("the limit must be -1 (keep every entry) or at least 1");
        }
        // Reads standard input to its end byte for byte; istreambuf_iterator skips no whitespace.
        const std::string report{std::istreambuf_iterator<char>(std::cin),
                                 std::istreambuf_iterator<char>()};
        // Unlike the other commands, add does not go through OpenExisting, so the log is not
        // checked for existence first.
        TLogFile log(args[1], false);
        log.AddEntry(report, *limit);
        log.FlushLog();
    } else if (command == "find") {
        RequireArguments(args, 4);
        // One item and one value, each passed as a one-element list. A negative result means that
        // no entry matched.
        const int index = OpenExisting(args[1], true).FindEntry({args[2]}, {args[3]});
        if (index < 0) {
            throw CommandError("no entry has " + args[2] + " = \"" + args[3] + "\"");
        }
        std::cout << index << '\n';
    } else if (command == "xml") {
        RequireArguments(args, 2);
        std::cout << OpenExisting(args[1], true).LogXml();
    } else if (command == "sentry") {
        RequireArguments(args, 3);
        const TLogFile log = OpenExisting(args[1], true);
        std::cout
            << rudevudid::delivery::MakeSentryEvent(log.EntryText(EntryIndex(log, args[2]))).json
            << '\n';
    } else {
        throw UsageError("unknown command \"" + command + "\"");
    }
    return 0;
}

}  // namespace

// argv+1 drops the program name. UsageError must be caught before std::exception, which also
// matches it, so that only usage errors print the usage text (exit 2); all other failures exit 1.
int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& error) {
        std::cerr << "rdlog: " << error.what() << '\n' << kUsage;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "rdlog: " << error.what() << '\n';
        return 1;
    }
}

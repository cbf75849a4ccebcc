/*
 * Reads the call-stack part of a report into groups of rows and turns one group into Sentry
 * frames. ReadStackGroups sorts each header row into a kind by its first character and its
 * position. It files the six-cell rows under the last header. SentryFrames walks a group's rows
 * from last to first. Frame maps the cells of one row to frame keys, and uses the module rows from
 * sentry_modules for "package" and "in_app".
 */
#include "reporter/outputs/sentry/sentry_stacks.h"

#include <charconv>
#include <optional>

#include "reporter/capture/stack/stack_entry.h"

namespace rudevudid::delivery {
namespace {

// The line cell "120[3]": the line before the offset; nothing when the cell is empty.
std::optional<int> LineNumber(std::string_view cell) {
    // "120[3]" gives 120. A cell without '[' is read whole. An empty cell, zero or text fails and
    // gives nullopt.
    cell = cell.substr(0, cell.find('['));
    int line = 0;
    const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), line);
    if (error != std::errc() || end != cell.data() + cell.size() || line <= 0) {
        return std::nullopt;
    }
    return line;
}

// Indexes cells 0 to 5; ReadStackGroups resizes every row to six, so these always exist.
nlohmann::ordered_json Frame(const std::vector<std::string>& row,
                             const std::vector<ReportModule>& modules, std::string_view mainName) {
    const std::optional<std::uint64_t> address = ReportAddress(row[0]);
    const std::string& moduleName = row[1];
    const std::string& unit = row[2];
    const std::string& className = row[3];
    std::string procedure = row[4];
    // Removes the inline mark, so an inlined call is named like any other call.
    if (procedure.ends_with(capture::kInlinedMark)) {
        procedure.resize(procedure.size() - capture::kInlinedMark.size());
    }
    // A function known by its symbol alone reads "name+0x2d": the name is the function, and the
    // address less the offset is where it starts.
    std::optional<std::uint64_t> symbolAddress;
    // Only rows without a unit are split, and at the last "+0x". Address 0x401234 with "main+0x34"
    // gives symbol_addr 0x401200 and function "main". An offset larger than the address would
    // wrap, so such a row keeps its text.
    if (const std::size_t plus = procedure.rfind("+0x");
        plus != std::string::npos && address && unit.empty()) {
        if (const std::optional<std::uint64_t> offset = ReportAddress(procedure.substr(plus + 3));
            offset && *offset <= *address) {
            symbolAddress = *address - *offset;
            procedure.resize(plus);
        }
    }
    nlohmann::ordered_json frame = nlohmann::ordered_json::object();
    if (address) {
        frame["instruction_addr"] = SentryAddress(*address);
    }
    if (symbolAddress) {
        frame["symbol_addr"] = SentryAddress(*symbolAddress);
    }
    if (!procedure.empty()) {
        // A class joins its method with "::".
        frame["function"] = className.empty() ? procedure : className + "::" + procedure;
    }
    if (!unit.empty()) {
        frame["filename"] = unit;
    }
    if (const std::optional<int> line = LineNumber(row[5])) {
        frame["lineno"] = *line;
    }
    // A module from the table gives its full file as the package; an unknown name is used as it
    // stands; no name gives no package. A module not in the table makes in_app false.
    const ReportModule* module = FindModule(modules, moduleName);
    if (module != nullptr) {
        frame["package"] = module->File();
    } else if (!moduleName.empty()) {
        frame["package"] = moduleName;
    }
    frame["in_app"] = IsProgramCode(module, mainName);
    return frame;
}

}  // namespace

std::vector<StackGroup> ReadStackGroups(std::string_view callStackPart) {
    std::vector<StackGroup> groups;
    // Set by an empty separator row, so the next header starts a running thread.
    bool afterEmptyRow = false;
    for (std::vector<std::string>& row : capture::EntryTableRows(callStackPart)) {
        // Short rows are headers or separators, not frames.
        if (row.size() < 6) {
            if (row.front().empty()) {
                afterEmptyRow = true;
                continue;
            }
            StackGroup group;
            group.header = row.front();
            if (group.header.starts_with('+')) {
                group.kind = StackGroupKind::kLeak;
            } else {
                // Example: "*main" is failing; a header right after it is calling; after an empty
                // row, the next header is running.
                group.kind = group.header.starts_with('*')     ? StackGroupKind::kFailing
                             : groups.empty() || afterEmptyRow ? StackGroupKind::kRunning
                                                               : StackGroupKind::kCalling;
                group.thread = capture::ParseThreadHeader(group.header);
            }
            groups.push_back(std::move(group));
            // Any header ends the separator's effect.
            afterEmptyRow = false;
            continue;
        }
        if (groups.empty()) {
            // Frames before any header form a headerless group, whose default kind is kFailing.
            groups.emplace_back();  // a table without thread headers
        }
        // Pads short rows and cuts long ones, so Frame can read cells 0 to 5.
        row.resize(6);
        groups.back().rows.push_back(std::move(row));
    }
    return groups;
}

nlohmann::ordered_json SentryFrames(const StackGroup& group,
                                    const std::vector<ReportModule>& modules,
                                    std::string_view mainName) {
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    // Reverse iteration puts the table's last row, the outermost call, first.
    for (auto row = group.rows.rbegin(); row != group.rows.rend(); ++row) {
        frames.push_back(Frame(*row, modules, mainName));
    }
    return frames;
}

}  // namespace rudevudid::delivery

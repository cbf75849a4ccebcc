/*
 * Builds the XML form of one log entry. EntryXml cuts the entry into its parts with
 * CutEntrySections and gives each part to one builder, which reads the part's rows or lines
 * through the helpers of entry_fields.h and adds child elements whose attributes come from fixed
 * cell positions or text columns. Only the call stack depends on the version and on the decoder:
 * protected names are restored row by row before the row is written. Each builder writes only
 * under the element it is given.
 */
#include "reporter/handling/log/log_xml.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

#include "reporter/capture/stack/stack_entry.h"
#include "reporter/handling/log/entry_fields.h"
#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

std::string_view Field(std::string_view line, std::size_t start, std::size_t length) {
    // An empty view when the column lies past the line's end, so short lines give empty
    // attributes; substr itself cuts a length that runs over the end.
    return start < line.size() ? line.substr(start, length) : std::string_view();
}

// Adds the attributes in the order given.
void AddAttributes(
    TXMLItem& element,
    std::initializer_list<std::pair<std::string_view, std::string_view>> attributes) {
    for (const auto& [name, value] : attributes) {
        element.AddAttribute(name, value);
    }
}

TXMLItem& AddThread(TXMLItem& parent, const char* kind, const ThreadHeader& header) {
    TXMLItem& thread = parent.AddChild(kind);
    AddAttributes(thread, {{"ID", header.id},
                           {"Priority", header.priority},
                           {"Class", header.className},
                           {"MainThread", header.mainThread ? "True" : "False"}});
    return thread;
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '@' || c == '_';
}

bool IsPlainName(std::string_view name) {
    // An empty name counts as plain, so an empty class or procedure passes.
    return std::all_of(name.begin(), name.end(), IsNameCharacter);
}

// A row whose unit starts with "?" names a protected unit: "?p" (a Pascal unit) or "?c" and the
// encoded name; the procedure (and the class, when the procedure holds none) follow one
// character of mark. The decoded names replace the stored ones only when all of them read as
// names, so that a wrong password never shows garbage. The row of an inlined call keeps its
// mark behind the procedure.
void RestoreProtectedNames(std::vector<std::string>& row, const ProtectedNameDecoder& decoder) {
    std::string& unit = row[2];
    std::string& className = row[3];
    if (unit.size() < 2 || unit.front() != '?') {
        return;
    }
    // The mark is cut off before decoding and put back behind the decoded procedure.
    const bool inlined = row[4].ends_with(kInlinedMark);
    std::string procedure = row[4].substr(0, row[4].size() - (inlined ? kInlinedMark.size() : 0));
    std::string decodedUnit = decoder(std::string_view(unit).substr(2));
    if (decodedUnit.find('.') == std::string::npos) {
        // Any second character other than 'p' gets ".cpp".
        decodedUnit += unit[1] == 'p' ? ".pas" : ".cpp";
    }
    std::string decodedClass = className;
    std::string decodedProcedure =
        procedure.empty() ? std::string() : decoder(std::string_view(procedure).substr(1));
    // A dot in the decoded procedure splits it: "A.B" gives the class "A" and the procedure "B",
    // and the stored class is not decoded. Without a dot the stored class is decoded after its
    // first character, and an empty one stays empty.
    if (const std::size_t dot = decodedProcedure.find('.'); dot != std::string::npos) {
        decodedClass = decodedProcedure.substr(0, dot);
        decodedProcedure.erase(0, dot + 1);
    } else if (!className.empty()) {
        decodedClass = decoder(std::string_view(className).substr(1));
    }
    if (!IsPlainName(decodedUnit) || !IsPlainName(decodedClass) || !IsPlainName(decodedProcedure)) {
        return;
    }
    // Done only after the check, since '@' passes as a name character: a leading "@" becomes "_".
    if (decodedProcedure.starts_with("@")) {
        decodedProcedure[0] = '_';
    }
    unit = std::move(decodedUnit);
    className = std::move(decodedClass);
    row[4] = std::move(decodedProcedure) + std::string(inlined ? kInlinedMark : "");
}

// Register names in the order the "Registers" element lists them.
constexpr std::array<std::string_view, 25> kRegisterOrder = {
    "EAX", "EBX", "ECX", "EDX", "EDI", "ESI", "ESP", "EIP", "RAX", "RBX", "RCX", "RDX", "RDI",
    "RSI", "RSP", "RIP", "RBP", "R8",  "R9",  "R10", "R11", "R12", "R13", "R14", "R15"};

}  // namespace

void AddGeneralXml(TXMLItem& parent, std::string_view general) {
    for (const GeneralGroup& group : ReadGeneralGroups(general)) {
        TXMLItem& element = parent.AddChild("Group");
        const std::string_view firstId =
            group.items.empty() ? std::string_view() : group.items.front().id;
        // The group's ID is the first item's number up to its first dot: "2.7" gives "2"; a group
        // without items gets an empty ID.
        element.AddAttribute("ID", firstId.substr(0, firstId.find('.')));
        element.AddAttribute("Label", group.label);
        for (const GeneralItem& item : group.items) {
            AddAttributes(element.AddChild("Line"),
                          {{"ID", item.id}, {"Label", item.label}, {"Value", item.value}});
        }
    }
}

void AddCallStackXml(TXMLItem& parent, std::string_view callStack, std::string_view version,
                     const ProtectedNameDecoder& decoder) {
    TXMLItem* current = nullptr;
    TXMLItem* topLevel = nullptr;
    // Made up front before 5.0, so each thread header that follows becomes a CallingThread below
    // it unless a row with an empty first cell came just before.
    if (VersionBelow(version, "5.0") && !callStack.empty()) {
        current = topLevel = &parent.AddChild("ExceptionThread");
    }
    bool newTopLevel = false;
    for (std::vector<std::string>& row : EntryTableRows(callStack)) {
        if (row.size() < 6) {
            // A short row with an empty first cell marks that the next header opens a new
            // top-level RunningThread; any other short row is a thread header.
            if (row.front().empty()) {
                newTopLevel = true;
                continue;
            }
            const ThreadHeader header = ParseThreadHeader(row.front());
            if (topLevel == nullptr) {
                current = topLevel = &AddThread(parent, "ExceptionThread", header);
            } else if (newTopLevel) {
                current = topLevel = &AddThread(parent, "RunningThread", header);
            } else {
                // Each further header nests under the current thread, which may itself be a
                // CallingThread, so consecutive headers form a chain.
                current = &AddThread(*current, "CallingThread", header);
            }
            newTopLevel = false;
            continue;
        }
        if (current == nullptr) {
            // Call rows before any header still get an ExceptionThread to hold them.
            current = topLevel = &parent.AddChild("ExceptionThread");
        }
        if (decoder) {
            RestoreProtectedNames(row, decoder);
        }
        const std::string& line = row[5];
        const std::size_t bracket = line.find('[');
        std::string offset;
        if (bracket != std::string::npos) {
            offset = line.substr(bracket + 1);
            if (offset.ends_with("]")) {
                offset.pop_back();
            }
        }
        // Without '[' the whole cell is the number and the offset stays empty; "12[3]" gives
        // Number "12" and Offset "3".
        const std::string number = line.substr(0, bracket);
        AddAttributes(current->AddChild("Line"), {{"Address", row[0]},
                                                  {"Module", row[1]},
                                                  {"Unit", row[2]},
                                                  {"Class", row[3]},
                                                  {"Procedure", row[4]},
                                                  {"Number", number},
                                                  {"Offset", offset}});
    }
}

void AddModulesXml(TXMLItem& parent, std::string_view modules) {
    for (std::vector<std::string>& row : EntryTableRows(modules)) {
        if (row.size() < 6) {
            continue;
        }
        TXMLItem& module = parent.AddChild("Module");
        AddAttributes(module, {{"Handle", row[0]},
                               {"Name", row[1]},
                               {"Description", row[2]},
                               {"Version", row[3]},
                               {"Size", row[4]}});
        // A six-cell row has no Modified column, so its path is the sixth cell; with seven or more
        // the sixth is Modified and the seventh the path.
        if (row.size() >= 7) {
            module.AddAttribute("Modified", row[5]);
        }
        module.AddAttribute("Path", row.size() >= 7 ? row[6] : row[5]);
    }
}

void AddProcessesXml(TXMLItem& parent, std::string_view processes) {
    static constexpr std::array<const char*, 8> kAttributes = {
        "ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"};
    for (std::vector<std::string>& row : EntryTableRows(processes)) {
        // Every row becomes a Process: shorter rows are padded with empty values and extra cells
        // dropped, so each element has all eight attributes.
        row.resize(kAttributes.size());
        TXMLItem& process = parent.AddChild("Process");
        for (std::size_t i = 0; i < kAttributes.size(); ++i) {
            process.AddAttribute(kAttributes[i], row[i]);
        }
    }
}

void AddAssemblerXml(TXMLItem& parent, std::string_view assembler) {
    for (std::string_view line : SectionLines(assembler)) {
        line = TrimBlanks(line);
        TXMLItem& element = parent.AddChild("Line");
        if (line.starts_with(";")) {
            AddAttributes(
                element,
                {{"Address", ""}, {"Command", ""}, {"Comment", TrimBlanks(line.substr(1))}});
            continue;
        }
        // The address is as wide as the listing writes it (8 or 16 hex digits), then two blanks.
        const std::size_t addressEnd = std::min(line.find(' '), line.size());
        const std::size_t semicolon = line.find(';');
        const std::size_t codeStart = addressEnd + 2;
        // With no semicolon, or one before codeStart, the code runs to the line's end.
        const std::string_view code = semicolon == std::string_view::npos || semicolon < codeStart
                                          ? Field(line, codeStart, std::string_view::npos)
                                          : Field(line, codeStart, semicolon - codeStart);
        AddAttributes(element, {{"Address", line.substr(0, addressEnd)},
                                {"Command", TrimBlanks(code)},
                                {"Comment", semicolon == std::string_view::npos
                                                ? std::string_view()
                                                : TrimBlanks(line.substr(semicolon + 1))}});
    }
}

void AddCpuXml(TXMLItem& parent, std::string_view cpu) {
    const std::vector<std::string_view> lines = SectionLines(cpu);
    const auto registers = ReadCpuRegisters(cpu);
    std::size_t line = 2;
    while (line < lines.size() && !lines[line].empty()) {
        ++line;
    }
    TXMLItem& registersElement = parent.AddChild("Registers");
    // Only registers that were found are added, always in kRegisterOrder whatever their order in
    // the text.
    for (std::string_view name : kRegisterOrder) {
        if (const auto found = registers.find(name); found != registers.end()) {
            registersElement.AddAttribute(name, found->second);
        }
    }
    TXMLItem& stack = parent.AddChild("Stack");
    TXMLItem& dump = parent.AddChild("MemoryDump");
    // After the empty line: the stack and memory dump caption, its dash line, then the dump.
    for (line += 3; line < lines.size(); ++line) {
        const std::string_view text = lines[line];
        // The stack address is as wide as the position of the first ':'; lines without one, or
        // starting with one, are skipped.
        const std::size_t width = text.find(':');
        if (width == std::string_view::npos || width == 0) {
            continue;
        }
        AddAttributes(stack.AddChild("Line"), {{"Address", Field(text, 0, width)},
                                               {"Value", Field(text, width + 2, width)}});
        // With a width of 8 the stack value is read from 10, the dump address from 21, the bytes
        // from 31 for 47 characters and the characters from 80 for 16.
        AddAttributes(dump.AddChild("Line"), {{"Address", Field(text, 2 * width + 5, width)},
                                              {"Bytes", Field(text, 3 * width + 7, 47)},
                                              {"Chars", Field(text, 3 * width + 7 + 49, 16)}});
    }
}

std::string EntryXml(std::string_view entry, std::string_view version,
                     const ProtectedNameDecoder& decoder) {
    const EntrySections sections = CutEntrySections(entry, version);
    // The parts are children of a "Log" element whose start tag is written here, so that the
    // version stands in it as it stands in the entry.
    TXMLItem log("Log");
    // These six part elements are added for every entry, in this order, whatever parts were found.
    AddGeneralXml(log.AddChild("General"), sections.general);
    AddCallStackXml(log.AddChild("CallStack"), sections.callStack, version, decoder);
    AddModulesXml(log.AddChild("Modules"), sections.modules);
    AddProcessesXml(log.AddChild("Processes"), sections.processes);
    AddAssemblerXml(log.AddChild("Assembler"), sections.assembler);
    TXMLItem& cpu = log.AddChild("CPU");
    if (!sections.cpu.empty()) {
        AddCpuXml(cpu, sections.cpu);
    }
    if (VersionBelow(version, "5.0")) {
        // Only entries before 5.0 get this element, holding the steps text as found, which may be
        // empty.
        log.AddChild("HoToReproduce").AddAttribute("Text", sections.steps);
    }
    std::string text = "<Log Version=\"" + std::string(version) + "\">" + std::string(kCrLf);
    // Only the children's texts are used, each with a two-blank indentation, between the start tag
    // written above and the closing tag below; the Log element's own tag is never written.
    for (std::size_t i = 0; i < log.Children().Count(); ++i) {
        TXMLItem& part = log.Children().Item(i);
        part.SetIndentation("  ");
        text.append(part.AsText());
    }
    return text.append("</Log>").append(kCrLf);
}

}  // namespace rudevudid::capture

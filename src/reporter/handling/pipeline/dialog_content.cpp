/*
 * Turns an exception's options, report parts and call-stack table into the texts and list rows
 * that the exception dialogs show. CallStackRows walks the stack table and adds group headings and
 * separators, while ModuleRows and ProcessRows each format one row per record. MakeDialogContent
 * copies the option values and gathers these rows; the report pages or the call-stack page stay
 * empty when their input pointer is null.
 */
#include "reporter/handling/pipeline/dialog_content.h"

#include "reporter/config/options/module_options.h"
#include "reporter/handling/report/hex_address.h"

namespace rudevudid::capture {
namespace {

// Icons of the list rows.
constexpr int kIconLibrary = 0;
constexpr int kIconExecutable = 2;
constexpr int kIconSourceUnit = 3;

// Icon -1 is what rows without an icon get, as on the Modules and Processes pages.
DialogListRow Row(std::vector<std::string> columns, int icon = -1) {
    DialogListRow row;
    row.columns = std::move(columns);
    row.icon = icon;
    return row;
}

}  // namespace

std::vector<DialogListRow> CallStackRows(const std::vector<StackTableEntry>& entries,
                                         const std::string& mainModule) {
    std::vector<DialogListRow> rows;
    // Points at the entry handled last, inside `entries`, so it stays valid throughout the loop.
    const StackTableEntry* previous = nullptr;
    for (const StackTableEntry& entry : entries) {
        // A group starts at the first entry, on a change of thread or running state, or where the
        // entry itself is marked first of a group.
        const bool startsGroup = previous == nullptr || entry.threadId != previous->threadId ||
                                 entry.running != previous->running || entry.firstOfGroup;
        if (startsGroup) {
            // The separator goes only before a running group that follows earlier rows, so the
            // first group never gets one.
            if (previous != nullptr && entry.running) {
                DialogListRow separator;
                separator.kind = DialogListRow::Kind::kSeparator;
                rows.push_back(separator);
            }
            DialogListRow group;
            group.kind = DialogListRow::Kind::kGroup;
            group.text = entry.groupHeader;
            // A leading '*' marks the exception thread; it and a leading '+' are stripped from the
            // heading text.
            const bool exceptionThread = !group.text.empty() && group.text.front() == '*';
            if (!group.text.empty() && (group.text.front() == '*' || group.text.front() == '+')) {
                group.text.erase(0, 1);
            }
            // Colour code: 0 for a group that is not running, 1 for a running one, 3 (1 + 2) for
            // the exception thread whether running or not.
            group.colour = (entry.running || exceptionThread ? 1 : 0) + (exceptionThread ? 2 : 0);
            rows.push_back(group);
        }
        std::string line;
        if (entry.line != 0) {
            line = std::to_string(entry.line) + "[" + std::to_string(entry.lineOffset) + "]";
        }
        // The source-unit icon goes to rows with a known line; otherwise the main module gets the
        // executable icon and every other module the library icon.
        const int icon = entry.line != 0              ? kIconSourceUnit
                         : entry.module == mainModule ? kIconExecutable
                                                      : kIconLibrary;
        rows.push_back(Row({HexAddress(entry.address, HexLetters::kUpper), entry.module, entry.unit,
                            entry.className, entry.procedure, line},
                           icon));
        previous = &entry;
    }
    return rows;
}

std::vector<DialogListRow> ModuleRows(const std::vector<ModuleRecord>& modules) {
    std::vector<DialogListRow> rows;
    rows.reserve(modules.size());
    for (const ModuleRecord& module : modules) {
        rows.push_back(
            Row({HexAddress(module.handle, HexLetters::kUpper), module.name, module.description,
                 module.version, std::to_string(module.size), module.modified, module.path}));
    }
    return rows;
}

std::vector<DialogListRow> ProcessRows(const std::vector<ProcessRecord>& processes) {
    std::vector<DialogListRow> rows;
    rows.reserve(processes.size());
    for (const ProcessRecord& process : processes) {
        rows.push_back(
            Row({std::to_string(process.id), process.name, process.description, process.version,
                 std::to_string(process.memory / 1024) + " KB", process.priority,
                 process.threads > 0 ? std::to_string(process.threads) : "??", process.path}));
    }
    return rows;
}

DialogContent MakeDialogContent(const DialogContentInputs& inputs) {
    const TRurudoModuleOptionsEx& options = *inputs.options;
    DialogContent content;
    content.texts.reserve(kCustomTextCount);
    // Texts are fetched in index order, so texts[i] always matches GetText(i).
    for (int index = 0; index < static_cast<int>(kCustomTextCount); ++index) {
        content.texts.push_back(options.GetText(index));
    }
    content.dialogFlags = options.DialogFlags();
    content.reportFlags = options.ReportFlags();
    content.sendFlags = options.SendFlags();
    content.mailMethod = options.MailMethod();
    content.webMethod = options.WebMethod();
    content.alreadyLogged = inputs.alreadyLogged;
    content.terminateOperation = options.TerminateOperation();
    content.terminateAfterErrors = options.TerminateAfterErrors();
    content.exceptionsHandled = inputs.exceptionsHandled;
    content.autoCloseSeconds = options.AutoCloseSeconds();
    content.supportUrl = options.SupportUrl();
    content.initialTab = options.InitialTab();
    content.stateFile = inputs.stateFile;
    content.message = inputs.message;
    if (inputs.report != nullptr) {
        const ReportParts& parts = inputs.report->parts;
        content.general = parts.general;
        // Each custom section is appended to the general text after a CR LF.
        for (const std::string& section : parts.customSections) {
            content.general.append("\r\n").append(section);
        }
        content.assembler = parts.assemblerText;
        content.cpu = parts.cpu;
        content.modules = ModuleRows(inputs.report->modules);
        content.processes = ProcessRows(inputs.report->processes);
    }
    if (inputs.stack != nullptr) {
        content.callStack = CallStackRows(*inputs.stack, inputs.mainModule);
    }
    return content;
}

}  // namespace rudevudid::capture

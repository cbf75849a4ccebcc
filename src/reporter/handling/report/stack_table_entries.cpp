/*
 * Turns a captured stack list into the rows of the call-stack table. Entries are filtered by kind
 * and thread flags. Each row takes the entry's address, thread and module file name. A group
 * header is attached whenever the thread or running state changes, or when the entry is marked
 * first. Calls inlined at an address become rows ahead of the entry's own row and take over its
 * header. Thread headers get priority and name from the threadFacts callback, and the thread whose
 * id equals the process id is marked as main.
 */
#include "reporter/handling/report/stack_table_entries.h"

#include <unistd.h>

#include "reporter/capture/stack/module_registry.h"

namespace rudevudid::capture {
namespace {

bool Listed(const StackEntry& entry, std::uint8_t threadFlags) {
    // Line entries are always listed, procedure and unit entries only when their thread flag is
    // set, and any other kind never.
    switch (entry.kind) {
        case kKindLine:
            return true;
        case kKindProcedure:
            return (threadFlags & kThreadFlagListProcedures) != 0;
        case kKindUnit:
            return (threadFlags & kThreadFlagListUnits) != 0;
        default:
            return false;
    }
}

std::string GroupHeader(const StackEntry& entry, std::uint32_t exceptionThreadId,
                        const std::function<ThreadFacts(std::uint32_t)>& threadFacts,
                        const ReportTexts& texts) {
    if (entry.leak) {
        return LeakGroupHeader(entry.leakText, static_cast<std::uint64_t>(entry.leakSize),
                               static_cast<std::uint64_t>(entry.leakCount), texts);
    }
    // An entry of a copied stack is "calling" whatever its thread id; only running entries are
    // compared with the failing thread's id.
    const ThreadGroupKind kind = !entry.running                        ? ThreadGroupKind::kCalling
                                 : entry.threadId == exceptionThreadId ? ThreadGroupKind::kException
                                                                       : ThreadGroupKind::kRunning;
    const ThreadFacts facts = threadFacts(entry.threadId);
    // On Linux the main thread's id equals the process id, so this comparison picks out the main
    // thread.
    const bool mainThread = entry.threadId == static_cast<std::uint32_t>(::getpid());
    return ThreadGroupHeader(kind, entry.threadId, facts.priority, facts.className, mainThread,
                             texts);
}

}  // namespace

std::vector<StackTableEntry> StackTableEntries(
    const TRurudoStackList& stack, std::uint8_t threadFlags, std::uint32_t exceptionThreadId,
    const std::function<ThreadFacts(std::uint32_t threadId)>& threadFacts,
    const ReportTexts& texts) {
    std::vector<StackTableEntry> rows;
    const StackEntry* previous = nullptr;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const StackEntry& entry = stack[i];
        if (!Listed(entry, threadFlags)) {
            continue;
        }
        StackTableEntry row;
        row.address = entry.address;
        if (entry.kind != kKindNothing && entry.module != nullptr) {
            const std::string& file = entry.module->fileName;
            // Keeps what follows the last '/'; a name with no '/' gives npos + 1 = 0 and stays
            // whole.
            row.module = file.substr(file.find_last_of('/') + 1);
        }
        row.threadId = entry.threadId;
        row.running = entry.running;
        row.firstOfGroup = entry.first;
        // Example: two running entries of thread 12 share one header, while a copied entry of
        // thread 12 that follows them starts a new group.
        if (previous == nullptr || entry.threadId != previous->threadId ||
            entry.running != previous->running || entry.first) {
            row.groupHeader = GroupHeader(entry, exceptionThreadId, threadFacts, texts);
        }
        // Only listed entries are tracked here, so a skipped entry never splits a group or joins
        // two groups.
        previous = &entry;
        // The calls inlined at the address come first, innermost on top, as a debugger shows
        // them; the group starts at the first of them.
        for (const InlinedEntry& call : entry.inlined) {
            StackTableEntry inlinedRow = row;
            inlinedRow.unit = call.unit;
            inlinedRow.className = call.className;
            // The mark goes with the row wherever it is shown: the report, the dialog.
            inlinedRow.procedure = call.procedure + std::string(kInlinedMark);
            inlinedRow.line = call.line;
            inlinedRow.lineOffset = call.lineOffset;
            inlinedRow.inlined = true;
            rows.push_back(std::move(inlinedRow));
            // Once the first inlined row has taken the header and the first mark, the later rows
            // and the entry's own row go without them, so the group begins at the innermost
            // inlined call.
            row.groupHeader.clear();
            row.firstOfGroup = false;
        }
        row.unit = entry.unit;
        row.className = entry.className;
        row.procedure = entry.procedure;
        row.line = entry.line;
        row.lineOffset = entry.lineOffset;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace rudevudid::capture

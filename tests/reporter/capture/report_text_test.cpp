/*
 * Tests the text sections of a bug report and the report they make together. It covers the call
 * stack table grouped by thread, the leak and thread headers and priority names, and the CPU
 * section with registers, stack and memory dump read through ReadOwnMemory. It also covers the
 * module and process lists of the running test, and the full report built by BugReportText,
 * written to a log and read back as items, cut sections and XML. TwoThreads supplies the fixed
 * stack rows shared by the section and report tests. BuildSection is checked to turn a throwing
 * section builder into an empty section plus a callback naming it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "reporter/handling/log/entry_sections.h"
#include "reporter/handling/log/log_file.h"
#include "reporter/handling/report/bug_report.h"
#include "reporter/handling/report/call_stack_section.h"
#include "reporter/handling/report/cpu_section.h"
#include "reporter/handling/report/general_section.h"
#include "reporter/handling/report/modules_section.h"
#include "reporter/handling/report/processes_section.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

// Three rows in two thread groups. Thread 7 is the exception thread and main thread, with two
// frames. Thread 8 is a running thread of class TWorker whose priority comes from policy 0 and
// nice 19. A line of 0 leaves the Line cell blank, and only the first row of each group carries a
// header.
std::vector<StackTableEntry> TwoThreads() {
    std::vector<StackTableEntry> entries(3);
    entries[0] = {
        0x401136,
        "emitdav",
        "print_job.cpp",
        "TJob",
        "Run",
        120,
        3,
        7,
        false,
        false,
        ThreadGroupHeader(ThreadGroupKind::kException, 7, "Normal", "", true, DefaultReportText)};
    entries[1] = {0x4010a0, "emitdav", "main.cpp", "", "main", 0, 0, 7, false, false, ""};
    entries[2] = {0x7f0000001000,
                  "libc.so.6",
                  "",
                  "",
                  "poll",
                  0,
                  0,
                  8,
                  true,
                  false,
                  ThreadGroupHeader(ThreadGroupKind::kRunning, 8, ThreadPriorityName(0, 19),
                                    "TWorker", false, DefaultReportText)};
    return entries;
}

TEST(CallStackSection, GroupsTheEntriesPerThread) {
    // Each column is as wide as its longest caption or cell: 16+9+13+5+16+6 = 65, plus 7 bars
    // gives 72 dashes.
    const std::string border(65 + 7, '-');  // the columns are 65 wide
    // Separator rows run between the outer bars, over 65 cell characters and the 5 inner bars.
    const std::string dashes = "|" + std::string(65 + 5, '-') + "|\r\n";
    EXPECT_EQ(CallStackSectionText(TwoThreads(), DefaultReportText),
              "Call Stack Information:\r\n" + border +
                  "\r\n"
                  "|Address         |Module   |Unit         |Class|Procedure/Method|Line  |\r\n" +
                  border +
                  "\r\n"
                  "|*Exception Thread: ID=7; Priority=Normal; Class=; [Main]" +
                  std::string(14, ' ') + "|\r\n" + dashes +
                  "|0000000000401136|emitdav  |print_job.cpp|TJob |Run             |120[3]|\r\n"
                  "|00000000004010a0|emitdav  |main.cpp     |     |main            |      |\r\n" +
                  dashes + "|" + std::string(70, ' ') +
                  "|\r\n"
                  "|Running Thread: ID=8; Priority=Lowest; Class=TWorker" +
                  std::string(18, ' ') + "|\r\n" + dashes +
                  "|00007f0000001000|libc.so.6|             |     |poll            |      |\r\n" +
                  border + "\r\n\r\n");
}

TEST(CallStackSection, NamesLeaksAndPriorities) {
    // A leak with no type name is labelled "Data".
    EXPECT_EQ(LeakGroupHeader("", 64, 2, DefaultReportText),
              "+Memory Leak: Type=Data; Total size=64; Count=2");
    EXPECT_EQ(LeakGroupHeader("TOrder", 8, 1, DefaultReportText),
              "+Memory Leak: Type=TOrder; Total size=8; Count=1");
    EXPECT_EQ(
        ThreadGroupHeader(ThreadGroupKind::kCalling, 3, "Highest", "T", false, DefaultReportText),
        "Calling Thread: ID=3; Priority=Highest; Class=T");
    static constexpr struct {
        int policy, nice;
        const char* name;
    } kPriorities[] = {{1, 0, "Time Critical"}, {5, 0, "Idle"},   {0, -20, "Highest"},
                       {0, -1, "Above Normal"}, {0, 0, "Normal"}, {0, 14, "Below Normal"},
                       {0, 15, "Lowest"}};
    for (const auto& c : kPriorities) {
        SCOPED_TRACE(c.name);
        // Policies 1 and 5 map to Time Critical and Idle whatever the nice value. With policy 0
        // the names follow nice, as the sampled values -20, -1, 0, 14 and 15 show.
        EXPECT_EQ(ThreadPriorityName(c.policy, c.nice), c.name);
    }
}

TEST(CpuSection, ListsRegistersAndDumpsReadableMemory) {
    // The stack holds 0x1000, 0x1001, and so on, so the first stack line pairs rsp with
    // 0000000000001000. The code bytes count up from 0, so the dump at rip starts "00 01 02".
    std::uint64_t stack[16];
    unsigned char code[256];
    for (std::size_t i = 0; i < 16; ++i) {
        stack[i] = 0x1000 + i;
    }
    for (std::size_t i = 0; i < sizeof code; ++i) {
        code[i] = static_cast<unsigned char>(i);
    }
    CpuRegisters registers{};
    registers[kRsp] = reinterpret_cast<std::uint64_t>(stack);
    registers[kRip] = reinterpret_cast<std::uint64_t>(code);
    registers[kR15] = 0xABCDEF;
    const std::string cpu =
        CpuSectionText(registers, registers[kRip], ReadOwnMemory, DefaultReportText, true);
    EXPECT_TRUE(cpu.starts_with("Registers:\r\n" + std::string(45, '-') +
                                "\r\nRAX: 0000000000000000   RDI: 0000000000000000\r\n"));
    EXPECT_NE(
        cpu.find("\r\nR15: 0000000000abcdef\r\n\r\nStack:" + std::string(31, ' ') +
                 "Memory Dump:\r\n" + std::string(34, '-') + "   " + std::string(83, '-') + "\r\n"),
        std::string::npos)
        << cpu;
    char first[128];
    std::snprintf(first, sizeof first, "%016llx: 0000000000001000   %016llx: 00 01 02 ",
                  static_cast<unsigned long long>(registers[kRsp]),
                  static_cast<unsigned long long>(registers[kRip]));
    EXPECT_NE(cpu.find(first), std::string::npos);
    // Bytes 0x70 to 0x7F show in upper-case hex, and their text column prints 0x7F as ".".
    EXPECT_NE(cpu.find("70 71 72 73 74 75 76 77 78 79 7A 7B 7C 7D 7E 7F  pqrstuvwxyz{|}~.\r\n"),
              std::string::npos);

    // Unreadable code: the registers without the dump.
    const std::string unreadable =
        CpuSectionText(registers, 8, ReadOwnMemory, DefaultReportText, true);
    // Address 8 cannot be read, so the section stops after the dump's dashed underline with no
    // dump rows.
    EXPECT_TRUE(unreadable.ends_with(std::string(83, '-') + "\r\n"));
    // No context at all.
    const std::string none =
        CpuSectionText(std::nullopt, 0, ReadOwnMemory, DefaultReportText, true);
    EXPECT_NE(
        none.find("RBX: ????" + std::string(15, ' ') + "RSI: ????" + std::string(12, ' ') + "\r\n"),
        std::string::npos);
    // With the last argument false, only the caption and its underline are written.
    EXPECT_EQ(CpuSectionText(registers, 0, ReadOwnMemory, DefaultReportText, false),
              "Registers:\r\n----------\r\n\r\n");
}

TEST(ModulesAndProcesses, AreBareCaptionsWhenNotListed) {
    // Each underline is as long as its caption, colon included: 20 and 22 characters.
    EXPECT_EQ(ModulesSectionText({}, DefaultReportText, false),
              "Modules Information:\r\n" + std::string(20, '-') + "\r\n\r\n");
    EXPECT_EQ(ProcessesSectionText({}, DefaultReportText, false),
              "Processes Information:\r\n" + std::string(22, '-') + "\r\n\r\n");
}

TEST(ModulesAndProcesses, ListThisProcessAndItsModules) {
    // These lists come from the live process, so this test binary must appear by name both as a
    // module and as the current pid.
    const std::vector<ModuleRecord> modules = LoadedModules();
    ASSERT_FALSE(modules.empty());
    EXPECT_EQ(modules.front().name.empty(), false);
    bool foundSelf = false;
    for (const ModuleRecord& module : modules) {
        foundSelf = foundSelf || module.name == "reporter_capture_report_text_test";
        EXPECT_FALSE(module.path.empty());
    }
    EXPECT_TRUE(foundSelf);
    bool foundProcess = false;
    for (const ProcessRecord& process : RunningProcesses()) {
        if (process.id == ::getpid()) {
            foundProcess = true;
            EXPECT_EQ(process.name, "reporter_capture_report_text_test");
            EXPECT_GE(process.threads, 1);
            EXPECT_GT(process.memory, 0u);
        }
    }
    EXPECT_TRUE(foundProcess);
    const std::string text = ModulesSectionText(modules, DefaultReportText, true);
    EXPECT_TRUE(text.starts_with("Modules Information:\r\n"));
    EXPECT_TRUE(text.ends_with("-\r\n\r\n"));
}

TEST(BugReport, ConcatenatesItsPartsAndLoadsBackThroughTheLog) {
    GeneralFacts facts;
    facts.message = "Out of paper:\nstation 01";
    facts.id = "1A2B3C4D";
    facts.type = "std::runtime_error";
    GeneralItemBits items;
    items.set();
    std::uint64_t stack[16] = {};
    CpuRegisters registers{};
    registers[kRsp] = reinterpret_cast<std::uint64_t>(stack);
    // rip points at a function of this program, so its code is readable and the CPU section gets a
    // memory dump.
    registers[kRip] = reinterpret_cast<std::uint64_t>(&ReadOwnMemory);

    ReportParts parts;
    parts.general = GeneralSectionText(facts, items, DefaultReportText, false);
    parts.customSections.push_back(
        CustomSectionText("Order = 42\r\nStation=01\n", DefaultReportText));
    parts.callStack = CallStackSectionText(TwoThreads(), DefaultReportText);
    parts.modules = ModulesSectionText(LoadedModules(), DefaultReportText, true);
    parts.processes = ProcessesSectionText(RunningProcesses(), DefaultReportText, true);
    parts.assemblerCaption = AssemblerCaptionOnly(DefaultReportText);
    parts.cpu = CpuSectionText(registers, registers[kRip], ReadOwnMemory, DefaultReportText, true);
    const std::string report = BugReportText(parts);
    // The custom text becomes numbered items 8.1 and 8.2. Labels are padded to the longest label,
    // and the blanks around "=" are dropped.
    EXPECT_NE(report.find("\r\n\r\nCustom Information:\r\n-------------------\r\n"
                          "  8.1 Order  : 42\r\n  8.2 Station: 01\r\n\r\nCall Stack Information:"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("\r\nAssembler Information:\r\n" + std::string(22, '-') +
                          "\r\n\r\nRegisters:\r\n"),
              std::string::npos);

    rudevudid::testing::TempFolder folder;
    const std::string path = folder.Path() + "report.rdl";
    {
        TLogFile log(path, false);
        log.AddEntry(report, 32);
        log.FlushLog();
    }
    const TLogFile log(path, true);
    ASSERT_EQ(log.EntryCount(), 1);
    EXPECT_EQ(log.EntryVersion(0), "6.0.6");
    // The "\n" in the message is read back as "\r\n".
    EXPECT_EQ(log.GetEntryItem("2.6", 0), "Out of paper:\r\nstation 01");
    EXPECT_EQ(log.GetEntryItem("2.7", 0), "1A2B3C4D");
    EXPECT_EQ(log.GetEntryItem("8.2", 0), "01");
    // Looking up item 2.7 with the value written finds entry 0.
    EXPECT_EQ(log.FindEntry({"2.7"}, {"1A2B3C4D"}), 0);

    const EntrySections sections = CutEntrySections(log.EntryText(0), "6.0.6");
    // The cut call stack section lacks the caption line and the trailing blank line that
    // CallStackSectionText writes.
    EXPECT_EQ(sections.callStack + "\r\n\r\n", parts.callStack.substr(parts.callStack.find('-')));
    EXPECT_FALSE(sections.modules.empty());
    EXPECT_FALSE(sections.processes.empty());
    // Only the assembler caption was written, so its cut section is empty.
    EXPECT_EQ(sections.assembler, "");
    EXPECT_TRUE(sections.cpu.starts_with("Registers:\r\n"));
    const std::string xml = log.LogXml();
    EXPECT_NE(xml.find("<Line ID=\"8.1\" Label=\"Order\" Value=\"42\"/>"), std::string::npos);
    EXPECT_NE(xml.find("Procedure=\"Run\" Number=\"120\" Offset=\"3\""), std::string::npos);
    EXPECT_NE(xml.find("<Module Handle="), std::string::npos);
    EXPECT_NE(xml.find("<Process ID="), std::string::npos);
    EXPECT_NE(xml.find("<Registers RAX=\"0000000000000000\""), std::string::npos);
    std::size_t stackLines = 0;
    for (std::size_t at = xml.find("<Line Address=\"", xml.find("<Stack>"));
         at < xml.find("</Stack>"); at = xml.find("<Line Address=\"", at + 1)) {
        ++stackLines;
    }
    // The stack dump covers the 16 words at rsp, and each becomes one Line element between <Stack>
    // and </Stack>.
    EXPECT_EQ(stackLines, 16u);
}

TEST(BugReport, AFailingSectionIsNamedAndLeftEmpty) {
    int failedSection = 0;
    std::string message;
    const auto failed = [&](int section, const std::string& text) {
        failedSection = section;
        message = text;
    };
    // On success BuildSection returns the builder's text and leaves the callback uncalled, so
    // failedSection stays 0.
    EXPECT_EQ(BuildSection(
                  kSectionModules, [] { return std::string("ok"); }, failed),
              "ok");
    EXPECT_EQ(failedSection, 0);
    // When the builder throws, the section becomes empty and the callback gets the section's
    // number and the exception's what() text.
    EXPECT_EQ(
        BuildSection(
            kSectionModules, []() -> std::string { throw std::runtime_error("no /proc"); }, failed),
        "");
    EXPECT_EQ(failedSection, kSectionModules);
    EXPECT_EQ(message, "no /proc");
}

}  // namespace
}  // namespace rudevudid::capture

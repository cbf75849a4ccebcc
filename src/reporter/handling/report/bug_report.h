#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// The parts of one report, each already laid out.
struct ReportParts {
    std::string general;                      // GeneralSectionText
    std::vector<std::string> customSections;  // CustomSectionText and the like
    std::string callStack;                    // CallStackSectionText
    std::string modules;                      // ModulesSectionText
    std::string processes;                    // ProcessesSectionText
    std::string assemblerCaption;             // see AssemblerCaptionOnly
    std::string assemblerText;
    std::string cpu;  // CpuSectionText
};

// The whole report: the general text with the custom sections after it, then the call stack,
// modules, processes, assembler and CPU sections.
std::string BugReportText(const ReportParts& parts);

// The custom data of a program ("name=value" lines, any line end) as a numbered block whose
// group is number 8; names and values trimmed, lines without "=" left out. Empty when no line
// has a value.
std::string CustomSectionText(std::string_view customData, const ReportTexts& texts);

// The steps that led to the error, as the user wrote them in a dialog: a numbered block whose
// group (number 9, after the custom data) is captioned with the text of the request dialog,
// holding the steps as one value. Empty for empty steps.
std::string StepsSectionText(std::string_view steps, const ReportTexts& texts);

// Puts the e-mail address the user typed into the report text `text`: the value of the user
// e-mail line (the line that starts with CR LF, two blanks and "3.3 ") runs from after its first
// ": " to the end of the line. Returns false, leaving `text` as it is, when there is no such line.
bool ReplaceUserEmailLine(std::string& text, std::string_view email);

// The assembler caption when the listing is not part of the report: the caption and a row of
// "-" one longer than it.
std::string AssemblerCaptionOnly(const ReportTexts& texts);

// Builds one part of the report under its section number: a failure inside becomes a call of
// `failed` (section number and message) and an empty part, so that the rest of the report is
// still made.
std::string BuildSection(
    int section, const std::function<std::string()>& build,
    const std::function<void(int section, const std::string& message)>& failed);

// Section numbers of the parts, named by an internal failure.
inline constexpr int kSectionProcessFacts = 702200;
inline constexpr int kSectionUserFacts = 702201;
inline constexpr int kSectionComputerFacts = 702202;
inline constexpr int kSectionDisplayFacts = 702203;
inline constexpr int kSectionSystemFacts = 702204;
inline constexpr int kSectionNetworkFacts = 702205;
inline constexpr int kSectionCallStack = 7027;
inline constexpr int kSectionModules = 7028;
inline constexpr int kSectionProcesses = 7029;
inline constexpr int kSectionAssembler = 7030;
inline constexpr int kSectionCpu = 7031;
inline constexpr int kSectionCustom = 7032;

}  // namespace rudevudid::capture

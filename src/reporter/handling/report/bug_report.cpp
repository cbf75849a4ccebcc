/*
 * Joins the laid-out parts into the finished report, and builds the small parts that need no
 * table: the custom data and the user's steps as numbered blocks, and the assembler caption on its
 * own. ReplaceUserEmailLine swaps the user's e-mail into a report that is already made.
 * BuildSection wraps the building of any one part, so that a throw becomes a reported failure and
 * an empty part.
 */
#include "reporter/handling/report/bug_report.h"

#include <algorithm>
#include <exception>

#include "reporter/config/options/text_names.h"
#include "reporter/handling/log/item_value.h"
#include "reporter/handling/log/log_item.h"

namespace rudevudid::capture {

std::string BugReportText(const ReportParts& parts) {
    // Each custom section is followed by CR LF, but the call-stack, modules and processes parts
    // are joined with nothing between them.
    std::string report = parts.general + std::string(kCrLf);
    for (const std::string& section : parts.customSections) {
        report.append(section).append(kCrLf);
    }
    // The assembler caption has no line end of its own, so CR LF is added after it here, and
    // another after the listing.
    return report.append(parts.callStack)
        .append(parts.modules)
        .append(parts.processes)
        .append(parts.assemblerCaption)
        .append(kCrLf)
        .append(parts.assemblerText)
        .append(kCrLf)
        .append(parts.cpu);
}

std::string CustomSectionText(std::string_view customData, const ReportTexts& texts) {
    TLogItem block(7);
    block.AddGroup(texts(kTextCustomInformation));
    std::size_t start = 0;
    while (start < customData.size()) {
        // A CR and an LF each end a line, so a CR LF pair leaves an empty line between them; that
        // line has no "=" and is dropped.
        std::size_t end = customData.find_first_of("\r\n", start);
        end = end == std::string_view::npos ? customData.size() : end;
        const std::string_view line = customData.substr(start, end - start);
        start = end + 1;
        // The line is split at the first "=" only: "Path=a=b" gives the name "Path" and the value
        // "a=b".
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            block.AddItem(TrimControls(line.substr(0, equals)),
                          TrimControls(line.substr(equals + 1)), true);
        }
    }
    return block.GetGroupText();
}

std::string StepsSectionText(std::string_view steps, const ReportTexts& texts) {
    if (steps.empty()) {
        return {};
    }
    TLogItem block(8);
    block.AddGroup(texts(kTextRequest));
    block.AddItem(texts(kTextRequest), steps, true);
    return block.GetGroupText();
}

bool ReplaceUserEmailLine(std::string& text, std::string_view email) {
    const std::size_t line = text.find("\r\n  3.3 ");
    if (line == std::string::npos) {
        return false;
    }
    // When the e-mail line is the last one, find returns npos and min turns it into the end of the
    // text.
    const std::size_t end = std::min(text.find("\r\n", line + 2), text.size());
    const std::size_t separator = text.find(": ", line);
    // A ": " found only on a later line does not count, and the text stays as it was.
    if (separator == std::string::npos || separator >= end) {
        return false;
    }
    text.replace(separator + 2, end - separator - 2, email);
    return true;
}

std::string AssemblerCaptionOnly(const ReportTexts& texts) {
    const std::string caption = texts(kTextAssemblerInformation);
    return caption + ":" + std::string(kCrLf) + std::string(caption.size() + 1, '-');
}

std::string BuildSection(
    int section, const std::function<std::string()>& build,
    const std::function<void(int section, const std::string& message)>& failed) {
    try {
        return build();
    } catch (const std::exception& error) {
        failed(section, error.what());
    } catch (...) {
        failed(section, "unknown failure");
    }
    return {};
}

}  // namespace rudevudid::capture

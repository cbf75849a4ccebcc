/*
 * Builds a report's assembler listing: the decoded instructions around the exception address, with
 * a heading wherever the resolved unit.class.procedure or source line changes. It first finds a
 * start up to 70 bytes back from which decoding lands exactly on the exception, then lists up to
 * 10 instructions before it and up to 10 after. The listing is cut to begin at the heading of the
 * procedure holding the exception, and its comments are aligned in one column. The caption's dash
 * rule is as long as the longest line.
 */
#include "reporter/handling/report/assembler_section.h"

#include <algorithm>
#include <vector>

#include "reporter/config/options/text_names.h"
#include "reporter/handling/log/item_value.h"
#include "reporter/handling/report/hex_address.h"

namespace rudevudid::capture {
namespace {

constexpr std::uint64_t kSearchBytes = 70;
constexpr int kInstructionsAround = 10;

// Measures instructions from `from` until `target` is reached or passed; undecodable bytes
// advance by one and are not counted. Returns where it stopped and how many it counted.
std::pair<std::uint64_t, int> Measure(const CodeInspector& code, std::uint64_t from,
                                      std::uint64_t target) {
    int count = 0;
    // When an instruction straddles `target`, the result lies past it, and the caller tries the
    // next start byte.
    while (from < target) {
        const std::size_t length = code.InstructionLength(from);
        from += length == 0 ? 1 : length;
        count += length == 0 ? 0 : 1;
    }
    return {from, count};
}

// Skips `count` instructions from `from` the same way.
std::uint64_t Skip(const CodeInspector& code, std::uint64_t from, int count) {
    while (count > 0) {
        const std::size_t length = code.InstructionLength(from);
        from += length == 0 ? 1 : length;
        count -= length == 0 ? 0 : 1;
    }
    return from;
}

std::string WithoutExtension(const std::string& unit) {
    const std::size_t dot = unit.find_last_of('.');
    // A dot at position 0 keeps the name whole, so ".unit" stays ".unit".
    return dot == std::string::npos || dot == 0 ? unit : unit.substr(0, dot);
}

// The width of a line's code: its text before the first ";", blanks trimmed.
std::size_t CodeWidth(const std::string& line) {
    const std::string code = line.substr(0, line.find(';'));
    const std::size_t last = code.find_last_not_of(' ');
    return last == std::string::npos ? 0 : last + 1;
}

}  // namespace

AssemblerSection AssemblerSectionText(std::uint64_t exceptionAddress, const CodeInspector& code,
                                      const ReportTexts& texts) {
    const std::uint64_t e = exceptionAddress;
    // Fewer than four readable bytes at the exception give an empty text and an empty caption.
    if (!code.Readable(e, 4)) {
        return {};
    }
    // The start: the first place at most 70 bytes back from which decoding lands on e.
    std::uint64_t candidate = e >= kSearchBytes ? e - kSearchBytes : 0;
    while (candidate < e && !code.Readable(candidate, 1)) {
        ++candidate;
    }
    int before = 0;
    // This loop always ends: at candidate == e, Measure returns {e, 0} at once.
    for (;; ++candidate) {
        const auto [reached, count] = Measure(code, candidate, e);
        if (reached == e) {
            before = count;
            break;
        }
    }
    // For example, 14 instructions before e skip 4, so the listing starts 10 before. With 6
    // before, none are skipped.
    std::uint64_t address = Skip(code, candidate, std::max(before - kInstructionsAround, 0));
    std::uint64_t endBound = e + kSearchBytes;
    while (endBound > e && !code.Readable(endBound, 1)) {
        --endBound;
    }

    std::vector<std::string> lines;
    std::size_t cutPoint = 0;
    std::size_t widest = 0;
    std::string lastName, lastLineText;
    int after = 0;
    while (address <= endBound) {
        // An undecodable byte counts as length 1, as in Measure, so the loop never stalls.
        const std::size_t length = std::max<std::size_t>(code.InstructionLength(address), 1);
        std::string line =
            HexAddress(address, HexLetters::kLower) + "  " + code.InstructionText(address);
        widest = std::max(widest, CodeWidth(line));
        if (address == e) {
            line += "  ; <-- EXCEPTION";
        }
        std::string heading;
        if (const std::optional<CodeLocation> place = code.Resolve(address)) {
            std::string name;
            for (const std::string& part :
                 {WithoutExtension(place->unit), place->className, place->procedure}) {
                if (!part.empty()) {
                    name += (name.empty() ? "" : ".") + part;
                }
            }
            // The trailing blank separates the name from the line part when both change, giving
            // "Unit.Class.Proc (Line=12 - Offset=3)". When only the line changes, the heading is
            // "Line=13 - Offset=0".
            name += " ";
            const std::string lineText = "Line=" + std::to_string(place->line) +
                                         " - Offset=" + std::to_string(place->lineOffset);
            if (name != lastName) {
                heading = name;
                lastName = name;
                // Only headings at or before e move the cut, so a procedure starting after e never
                // hides the one holding e.
                if (address <= e) {
                    cutPoint = lines.size();
                }
            }
            if (lineText != lastLineText) {
                heading += heading.empty() ? lineText : "(" + lineText + ")";
                lastLineText = lineText;
            }
        }
        if (!heading.empty()) {
            if (!lines.empty()) {
                // A lone ";" separates heading blocks; one left leading after the cut is dropped
                // below.
                lines.push_back(";");
            }
            lines.push_back("; " + heading);
            lines.push_back("; " + std::string(heading.size(), '-'));
        }
        lines.push_back(line);
        if (address > e) {
            ++after;
            const std::uint8_t first = code.FirstByte(address);
            // Besides the count of 10, a first byte in 0xC2..0xCB after e ends the listing early.
            if (after >= kInstructionsAround || (first >= 0xC2 && first <= 0xCB)) {
                break;
            }
        }
        address += length;
    }
    // The listing begins with the heading of the last procedure that began at or before e.
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(cutPoint));
    if (!lines.empty() && lines.front() == ";") {
        lines.erase(lines.begin());
    }

    const std::size_t width = widest + 2;
    AssemblerSection section;
    // Starts one past the caption's text, for its ":", so the dash rule always reaches at least
    // the caption's end.
    std::size_t longest = texts(kTextAssemblerInformation).size() + 1;
    for (std::string& line : lines) {
        const std::size_t semicolon = line.find(';');
        // Lines that begin with ";" (headings) are not padded. For example, widest 30 gives width
        // 32, and a ";" at 20 gets 12 blanks, which move it to 32.
        if (semicolon != std::string::npos && semicolon + 1 > 1 && semicolon + 1 < width) {
            line.insert(semicolon, width - semicolon, ' ');
        }
        longest = std::max(longest, line.size());
        section.text.append(line).append(kCrLf);
    }
    section.caption =
        texts(kTextAssemblerInformation) + ":" + std::string(kCrLf) + std::string(longest, '-');
    return section;
}

}  // namespace rudevudid::capture

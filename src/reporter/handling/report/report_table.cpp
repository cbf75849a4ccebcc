/*
 * Lays out a text table with fixed-width columns framed by "|", and group header rows that span
 * the whole table. AddRow and AddGroup collect lines in order. Text first measures each column
 * over its caption, its minimum width and every row cell. It then writes the caption, borders,
 * header row and lines, each ending with CR LF.
 */
#include "reporter/handling/report/report_table.h"

#include <algorithm>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

std::string Padded(std::string_view text, std::size_t width) {
    std::string padded(text);
    if (padded.size() < width) {
        padded.append(width - padded.size(), ' ');
    }
    return padded;
}

}  // namespace

ReportTable::ReportTable(std::vector<Column> columns) : columns(std::move(columns)) {}

void ReportTable::AddGroup(std::string header, bool detached) {
    lines.push_back({true, detached, {std::move(header)}});
}

void ReportTable::AddRow(std::vector<std::string> cells) {
    // Cells are padded out or cut down to the column count, so Text can index every cell by
    // column; extra cells are dropped.
    cells.resize(columns.size());
    lines.push_back({false, false, std::move(cells)});
}

std::string ReportTable::Text(std::string_view caption) const {
    std::vector<std::size_t> widths;
    for (const Column& column : columns) {
        widths.push_back(std::max(column.caption.size(), column.minimumWidth));
    }
    for (const Line& line : lines) {
        // Group headers play no part in the widths; they are padded to the full inner width
        // instead, and a longer header is not cut, so its line runs past the frame.
        for (std::size_t i = 0; !line.isGroup && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], line.cells[i].size());
        }
    }
    // Example: two columns of widths 3 and 5 give inner 3 + 5 + 1 = 9, so each row "|...|.....|"
    // is 11 characters and each border is inner + 2 = 11 dashes.
    std::size_t inner = columns.size() - 1;  // the "|" between the columns
    for (std::size_t width : widths) {
        inner += width;
    }
    const auto row = [&](const auto& cellOf) {
        std::string text = "|";
        for (std::size_t i = 0; i < widths.size(); ++i) {
            text.append(Padded(cellOf(i), widths[i])).append("|");
        }
        return text.append(kCrLf);
    };
    const std::string border = std::string(inner + 2, '-') + std::string(kCrLf);
    const std::string dashedRow = "|" + std::string(inner, '-') + "|" + std::string(kCrLf);

    std::string text = std::string(caption) + ":" + std::string(kCrLf) + border;
    text.append(row([&](std::size_t i) { return columns[i].caption; })).append(border);
    bool firstGroup = true;
    for (const Line& line : lines) {
        if (!line.isGroup) {
            text.append(row([&](std::size_t i) { return line.cells[i]; }));
            continue;
        }
        // The first group gets no dashed row because the border under the header row sits right
        // above it.
        if (!firstGroup) {
            text.append(dashedRow);
            if (line.detached) {
                text.append("|" + std::string(inner, ' ') + "|").append(kCrLf);
            }
        }
        firstGroup = false;
        // The header fills one cell as wide as all the columns and their separators together, and
        // a dashed row follows it.
        text.append("|" + Padded(line.cells.front(), inner) + "|").append(kCrLf).append(dashedRow);
    }
    // A final border and an empty line close the table.
    return text.append(border).append(kCrLf);
}

std::string CaptionOnlyText(std::string_view caption) {
    // Example: the caption "Modules" (7 characters) gives "Modules:", then 8 dashes, then an empty
    // line.
    return std::string(caption) + ":" + std::string(kCrLf) + std::string(caption.size() + 1, '-') +
           std::string(kCrLf) + std::string(kCrLf);
}

}  // namespace rudevudid::capture

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// A table of the report (call stack, modules, processes): a caption line, a border, the header
// row, a border, the rows, a border and an empty line. Every column is as wide as its longest
// caption or value, and at least its minimum width; the borders are one character longer than
// the rows' "|" frame (the column widths plus one "|" per column plus one). Rows may be grouped
// under header rows that span the whole table. Lines end with CR LF.
class ReportTable {
  public:
    struct Column {
        std::string caption;
        std::size_t minimumWidth = 0;
    };

    explicit ReportTable(std::vector<Column> columns);

    // Starts a group: its header row is written before the next row. Every group but the first
    // is set off by a dashed row, and a `detached` group (another running thread) also by an
    // empty row.
    void AddGroup(std::string header, bool detached);

    // A row of cells, one per column (missing cells are empty).
    void AddRow(std::vector<std::string> cells);

    // The table under the caption `caption`.
    std::string Text(std::string_view caption) const;

  private:
    struct Line {
        bool isGroup;
        bool detached;
        std::vector<std::string> cells;  // the header alone for a group
    };
    std::vector<Column> columns;
    std::vector<Line> lines;
};

// A section that has nothing to list: the caption, ":", a row of "-" one longer than the
// caption, and an empty line.
std::string CaptionOnlyText(std::string_view caption);

}  // namespace rudevudid::capture

#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <vector>

class QTextDocument;

namespace rudevudid::ui {

// One stretch of a coloured line. Colours 1 to 7 of the report views: teal, black, dark grey,
// blue, dark red, grey, green; 0 is the view's own text colour.
struct ColourRun {
    QString text;
    int colour = 0;
    bool bold = false;
    bool operator==(const ColourRun&) const = default;
};

struct ColouredLine {
    std::vector<ColourRun> runs;
    bool tabbed = false;  // the line lies in the stack and memory dump block (one tab stop)
};

QColor ReportColour(int index);

// The report texts of the General, Assembler and CPU pages, split into CR LF lines and coloured.
std::vector<ColouredLine> ColourGeneral(const QString& text);
std::vector<ColouredLine> ColourAssembler(const QString& text);
std::vector<ColouredLine> ColourCpu(const QString& text);

// The lines as a document in the fixed font; tabbed lines get one tab stop as wide as
// tabStopChars hyphens.
void FillDocument(QTextDocument* document, const std::vector<ColouredLine>& lines,
                  const QFont& font, int tabStopChars);

// Width of the stack column of the CPU text, in characters: the tab stop of its dump block.
inline constexpr int kCpuStackColumn = 37;

}  // namespace rudevudid::ui

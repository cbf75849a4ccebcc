#include "reporter/ui/report_colours.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <map>
#include <optional>

namespace rudevudid::ui {
namespace {

QStringList SplitLines(const QString& text) {
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (lines.size() > 1 && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// A line coloured by switches: at each position the colour (and, when given, the weight)
// changes and stays until the next switch, as the views' rich text does.
class Switches {
  public:
    explicit Switches(QString line) : line_(std::move(line)) {}

    void At(qsizetype position, int colour, std::optional<bool> bold = std::nullopt) {
        switches_[std::clamp<qsizetype>(position, 0, line_.size())] = {colour, bold};
    }

    std::vector<ColourRun> Runs() const {
        std::vector<ColourRun> runs;
        int colour = 0;
        bool bold = false;
        qsizetype from = 0;
        for (auto it = switches_.begin();; ++it) {
            const qsizetype to = it == switches_.end() ? line_.size() : it->first;
            if (to > from) {
                runs.push_back({line_.mid(from, to - from), colour, bold});
            }
            if (it == switches_.end()) {
                break;
            }
            colour = it->second.first;
            bold = it->second.second.value_or(bold);
            from = std::max(from, to);
        }
        if (runs.empty()) {
            runs.push_back({QString(), colour, bold});
        }
        return runs;
    }

  private:
    QString line_;
    std::map<qsizetype, std::pair<int, std::optional<bool>>> switches_;
};

ColouredLine Whole(const QString& line, int colour, bool bold) {
    return {{{line, colour, bold}}, false};
}

}  // namespace

QColor ReportColour(int index) {
    static const QColor kColours[] = {Qt::black,          QColor(0, 100, 100), QColor(0, 0, 0),
                                      QColor(40, 40, 40), QColor(0, 0, 160),   QColor(160, 0, 0),
                                      QColor(80, 80, 80), QColor(0, 100, 0)};
    return index >= 0 && index < 8 ? kColours[index] : QColor(Qt::black);
}

std::vector<ColouredLine> ColourGeneral(const QString& text) {
    std::vector<ColouredLine> lines;
    const QStringList source = SplitLines(text);
    for (qsizetype n = 0; n < source.size(); ++n) {
        const QString& line = source[n];
        if (n == 0) {
            lines.push_back(Whole(line, 1, true));
            continue;
        }
        // Group headings are a number, a caption and ":" ("1.1 Application:" has more after
        // its colon than a heading's four characters, so it is an item).
        const qsizetype colonPosition = line.indexOf(QLatin1Char(':')) + 1;
        if (line.size() == colonPosition + 4) {
            lines.push_back(Whole(line, 3, true));
        } else if (line.startsWith(QLatin1Char('-'))) {
            lines.push_back(Whole(line, 3, false));
        } else if (const qsizetype colon = line.indexOf(QLatin1String(": ")); colon >= 0) {
            qsizetype space = line.indexOf(QLatin1Char(' '), 2);
            if (space < 0 || space > colon + 1) {
                space = colon + 1;
            }
            Switches switches(line);
            switches.At(0, 5);
            switches.At(space, 2);
            switches.At(colon + 2, 4);
            lines.push_back({switches.Runs(), false});
        } else {
            lines.push_back(Whole(line, 0, false));
        }
    }
    return lines;
}

// A listing line is an address, blanks and the instruction with its operands: the address dark
// red, the instruction's name bold blue, its operands green, comments from ";" grey.
std::vector<ColouredLine> ColourAssembler(const QString& text) {
    std::vector<ColouredLine> lines;
    for (const QString& line : SplitLines(text)) {
        Switches switches(line);
        if (!line.startsWith(QLatin1Char(';'))) {
            switches.At(0, 5, false);
            qsizetype name = line.indexOf(QLatin1Char(' '));
            while (name >= 0 && name < line.size() && line[name] == QLatin1Char(' ')) {
                ++name;
            }
            if (name > 0 && name < line.size()) {
                switches.At(name, 4, true);
                const qsizetype operands = line.indexOf(QLatin1Char(' '), name + 1);
                if (operands >= 0) {
                    switches.At(operands, 7, false);
                }
            }
        }
        if (const qsizetype comment = line.indexOf(QLatin1Char(';')); comment >= 0) {
            switches.At(comment, 6, false);
        }
        lines.push_back({switches.Runs(), false});
    }
    return lines;
}

// The CPU text of a 64-bit program: "Registers:", a border, register lines up to the first
// empty line, then the stack and memory dump heading, its border and the dump lines, whose
// columns (from 1) are: slot address 1-16, slot value 19-34, memory address 38-53, bytes
// 56-102, characters 105-120. Names and addresses are black, values and bytes blue, the
// dump's characters dark red; the gap before the memory column becomes a tab.
std::vector<ColouredLine> ColourCpu(const QString& text) {
    std::vector<ColouredLine> lines;
    const QStringList source = SplitLines(text);
    enum class Block {
        kHeading,
        kBorder,
        kRegisters,
        kDumpHeading,
        kDumpBorder,
        kDump
    } block = Block::kHeading;
    for (const QString& line : source) {
        switch (block) {
            case Block::kHeading:
                lines.push_back(Whole(line, 3, true));
                block = Block::kBorder;
                break;
            case Block::kBorder:
                lines.push_back(Whole(line, 3, false));
                block = Block::kRegisters;
                break;
            case Block::kRegisters: {
                if (line.trimmed().isEmpty()) {
                    lines.push_back(Whole(line, 0, false));
                    block = Block::kDumpHeading;
                    break;
                }
                Switches switches(line);
                switches.At(0, 2);
                // Each cell is "NAME:" padded to 5 characters, then the value.
                static const QRegularExpression kCell(QStringLiteral("[A-Z0-9]+: *(\\S+)"));
                for (auto cells = kCell.globalMatch(line); cells.hasNext();) {
                    const QRegularExpressionMatch cell = cells.next();
                    switches.At(cell.capturedStart(1), 4);
                    switches.At(cell.capturedEnd(1), 2);
                }
                lines.push_back({switches.Runs(), false});
                break;
            }
            case Block::kDumpHeading: {
                const QString split = line.left(kCpuStackColumn).trimmed() + QLatin1Char('\t') +
                                      line.mid(kCpuStackColumn).trimmed();
                lines.push_back({{{split, 3, true}}, true});
                block = Block::kDumpBorder;
                break;
            }
            case Block::kDumpBorder: {
                QString border = line;
                if (border.size() >= kCpuStackColumn) {
                    border.replace(kCpuStackColumn - 3, 3, QLatin1Char('\t'));
                }
                lines.push_back({{{border, 3, false}}, true});
                block = Block::kDump;
                break;
            }
            case Block::kDump: {
                QString dump = line;
                const bool full = dump.size() >= kCpuStackColumn;
                if (full) {
                    dump.replace(kCpuStackColumn - 3, 3, QLatin1Char('\t'));
                }
                Switches switches(dump);
                switches.At(0, 2);
                switches.At(18, 4);
                switches.At(34, 2);
                if (full) {
                    // After the tab the columns sit 2 characters to the left.
                    switches.At(54 - 2, 4);
                    switches.At(102 - 2, 5);
                }
                lines.push_back({switches.Runs(), true});
                break;
            }
        }
    }
    return lines;
}

void FillDocument(QTextDocument* document, const std::vector<ColouredLine>& lines,
                  const QFont& font, int tabStopChars) {
    document->clear();
    document->setDefaultFont(font);
    const qreal tabStop = QFontMetricsF(font).horizontalAdvance(QString(tabStopChars, '-'));
    QTextCursor cursor(document);
    for (size_t n = 0; n < lines.size(); ++n) {
        if (n > 0) {
            cursor.insertBlock();
        }
        if (lines[n].tabbed) {
            QTextBlockFormat block = cursor.blockFormat();
            block.setTabPositions({QTextOption::Tab(tabStop, QTextOption::LeftTab)});
            cursor.setBlockFormat(block);
        }
        for (const ColourRun& run : lines[n].runs) {
            QTextCharFormat format;
            format.setForeground(ReportColour(run.colour));
            format.setFontWeight(run.bold ? QFont::Bold : QFont::Normal);
            cursor.insertText(run.text, format);
        }
    }
}

}  // namespace rudevudid::ui

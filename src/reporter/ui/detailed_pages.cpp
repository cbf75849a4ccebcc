/*
 * Describes each list page's columns and builds one page of the detailed dialog. General,
 * Assembler and CPU pages become read-only coloured text. Call stack, modules and processes pages
 * become a tree list whose column widths are read from the state file when built and written back
 * when destroyed. Activating a call-stack row that has a line number sends a source jump; other
 * rows are passed to TListViewItems::ToggleAt.
 */
#include "reporter/ui/detailed_pages.h"

#include <QHeaderView>
#include <QLabel>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "reporter/config/options/text_names.h"
#include "reporter/ui/dialog_fonts.h"
#include "reporter/ui/group_list.h"
#include "reporter/ui/report_colours.h"
#include "reporter/ui/source_jump.h"
#include "reporter/ui/state_file.h"

namespace rudevudid::ui {
namespace {

const char* const kCoordinates = "Coordinates";

// Heading text of each page.
constexpr int kHeadings[] = {capture::kTextGeneralInformation,   capture::kTextCallStackInformation,
                             capture::kTextModulesInformation,   capture::kTextProcessesInformation,
                             capture::kTextAssemblerInformation, capture::kTextCpuInformation};

// Only list kinds reach this, because text pages return before their rows are read; every other
// kind falls to the call stack.
const QList<ListRow>& RowsOf(PageKind kind, const DialogRequest& request) {
    switch (kind) {
        case PageKind::kModules:
            return request.modules;
        case PageKind::kProcesses:
            return request.processes;
        default:
            return request.callStack;
    }
}

}  // namespace

// Each entry gives the caption text, the default width, the state-file key and whether the column
// is right-aligned.
QList<PageColumn> PageColumns(PageKind kind) {
    switch (kind) {
        case PageKind::kCallStack:
            return {{capture::kTextStackAddress, 89, "Col0", false},
                    {capture::kTextStackModule, 92, "Col1", false},
                    {capture::kTextStackUnit, 126, "Col2", false},
                    {capture::kTextStackClass, 126, "Col3", false},
                    {capture::kTextStackProcedure, 200, "Col4", false},
                    {capture::kTextStackLine, 61, "Col5", true}};
        case PageKind::kModules:
            // The sixth column (Modified) keeps its width under ColMod6, the seventh under ColMod5.
            return {{capture::kTextModuleHandle, 80, "ColMod0", false},
                    {capture::kTextModuleListName, 96, "ColMod1", false},
                    {capture::kTextModuleDescription, 175, "ColMod2", false},
                    {capture::kTextModuleListVersion, 50, "ColMod3", true},
                    {capture::kTextModuleSize, 54, "ColMod4", true},
                    {capture::kTextModuleModified, 80, "ColMod6", false},
                    {capture::kTextModulePath, 712, "ColMod5", false}};
        case PageKind::kProcesses:
            return {{capture::kTextProcessId, 48, "ColPro0", false},
                    {capture::kTextProcessName, 134, "ColPro1", false},
                    {capture::kTextProcessDescription, 232, "ColPro2", false},
                    {capture::kTextProcessVersion, 56, "ColPro3", true},
                    {capture::kTextProcessMemory, 57, "ColPro4", true},
                    {capture::kTextProcessPriority, 47, "ColPro5", true},
                    {capture::kTextProcessThreads, 52, "ColPro6", true},
                    {capture::kTextProcessPath, 330, "ColPro7", false}};
        // An empty column list is what marks a text page.
        default:
            return {};
    }
}

int DefaultColumnWidth(PageKind kind, int column, const QFont& listFont) {
    const QList<PageColumn> columns = PageColumns(kind);
    // An out-of-range column gets width 0.
    if (column < 0 || column >= columns.size()) {
        return 0;
    }
    const int width = columns[column].width;
    // Only the first column of the call stack and modules pages is widened, to fit sixteen zeros.
    // If "0" measures 7 pixels: 16 × 7 + 24 = 136, which beats 89.
    if (column != 0 || (kind != PageKind::kCallStack && kind != PageKind::kModules)) {
        return width;
    }
    // The first column's text runs from 20 pixels in to 2 pixels before its right edge.
    return std::max(width, QFontMetrics(listFont).horizontalAdvance(QString(16, '0')) + 24);
}

DetailedPage::DetailedPage(PageKind kind, const DialogRequest& request, const DialogFonts& fonts,
                           QWidget* parent)
    : QWidget(parent), kind_(kind), request_(request) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 3, 5, 5);
    layout->setSpacing(3);
    auto* heading = new QLabel(request.Text(kHeadings[int(kind)]), this);
    heading->setObjectName("heading");
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(fonts.message);
    layout->addWidget(heading);

    const QList<PageColumn> columns = PageColumns(kind);
    if (columns.isEmpty()) {
        text_ = new QTextEdit(this);
        text_->setObjectName("text");
        text_->setReadOnly(true);
        text_->setLineWrapMode(QTextEdit::NoWrap);
        text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QPalette white = text_->palette();
        white.setColor(QPalette::Base, Qt::white);
        text_->setPalette(white);
        if (kind == PageKind::kGeneral) {
            FillDocument(text_->document(), ColourGeneral(request.general), fonts.fixed, 0);
        } else if (kind == PageKind::kAssembler) {
            FillDocument(text_->document(), ColourAssembler(request.assembler), fonts.fixed, 0);
        } else {
            // The only remaining text kind is CPU, the one page given a column value.
            FillDocument(text_->document(), ColourCpu(request.cpu), fonts.fixed, kCpuStackColumn);
        }
        // Shows the top of the text after filling.
        text_->moveCursor(QTextCursor::Start);
        layout->addWidget(text_, 1);
        return;
    }

    list_ = new QTreeWidget(this);
    list_->setObjectName("list");
    list_->setFont(fonts.list);
    QPalette white = list_->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    list_->setPalette(white);
    QStringList captions;
    QList<Qt::Alignment> alignments;
    for (const PageColumn& column : columns) {
        captions << request.Text(column.text);
        alignments << (column.right ? Qt::AlignRight : Qt::AlignLeft);
    }
    list_->setColumnCount(int(columns.size()));
    list_->setHeaderLabels(captions);
    // Without stretching, each section keeps exactly the width read for it.
    list_->header()->setStretchLastSection(false);
    const StateFile state(request.stateFile);
    for (int i = 0; i < columns.size(); ++i) {
        // Each column takes its saved width or, failing that, its default.
        list_->header()->resizeSection(i, state.ReadInt(kCoordinates, columns[i].key,
                                                        DefaultColumnWidth(kind, i, fonts.list)));
        if (columns[i].right) {
            list_->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
        }
    }
    rows_ = new TListViewItems(list_, alignments);
    for (const ListRow& row : RowsOf(kind, request)) {
        switch (row.kind) {
            case ListRow::Kind::kGroup:
                // Group rows carry a heading and a colour but no icon (-1); separators carry
                // nothing.
                rows_->AddRow({}, row.heading, true, row.colour, -1);
                break;
            case ListRow::Kind::kSeparator:
                rows_->AddRow({}, {}, false, 0, -1);
                break;
            case ListRow::Kind::kRow:
                rows_->AddRow(row.columns, {}, false, 0, row.icon);
                break;
        }
    }
    connect(rows_, &TListViewItems::RowActivated, this, &DetailedPage::Activated);
    layout->addWidget(list_, 1);
}

DetailedPage::~DetailedPage() {
    // Text pages have no widths to save.
    if (!list_) {
        return;
    }
    const StateFile state(request_.stateFile);
    const QList<PageColumn> columns = PageColumns(kind_);
    for (int i = 0; i < columns.size(); ++i) {
        // Widths go back under the keys they were read from, so the next page of this kind reopens
        // with them. This runs whenever the page is deleted: on a tab switch, on finish and with
        // the dialog.
        state.Write(kCoordinates, columns[i].key, QString::number(list_->header()->sectionSize(i)));
    }
}

void DetailedPage::Activated(int rowIndex) {
    const TListViewItemRec& row = rows_->RowAt(rowIndex);
    const QStringList& c = row.columns;
    // A jump needs a call-stack row that is not a group, has at least six columns, and has a
    // non-empty Line column (index 5). Columns 2 to 5 are the unit, class, procedure and line.
    if (kind_ == PageKind::kCallStack && !row.group && c.size() > 5 && !c[5].trimmed().isEmpty()) {
        // The source row of this list entry: rows come in the order the reporter sent them.
        const ListRow& source = request_.callStack[rowIndex];
        SendSourceJump(SourceJumpRecord(c[2], c[3], c[4], c[5],
                                        {source.moduleValues[0], source.moduleValues[1]}));
        return;
    }
    // Any other activation, such as a group row or a row without a line, goes to ToggleAt.
    rows_->ToggleAt(rowIndex, {}, false);
}

}  // namespace rudevudid::ui

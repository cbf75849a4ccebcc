/*
 * TListViewItems shows grouped rows in a QTreeWidget as a flat list. AddRow keeps one record per
 * row in rows_ and adds a top-level item carrying that record's index under kRowRole. RowPainter
 * then draws each cell from the record rather than from the item. ToggleAt collapses a group by
 * deleting the items of the rows after it, up to the next empty row, and expands it by recreating
 * them through Show. Event filters on the list and its viewport turn clicks on a group's sign into
 * toggles, and double clicks or Enter into RowActivated. SetUp reads the list's font on the first
 * AddRow, so that font must be set before rows are added.
 */
#include "reporter/ui/group_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include "reporter/ui/list_bitmaps.h"

namespace rudevudid::ui {
namespace {

// Only column 0 carries this role; its value is the index in rows_. It stays valid because records
// are only appended and never move.
constexpr int kRowRole = Qt::UserRole + 1;

const QColor kSelectedBackground(204, 218, 241);
const QColor kFocusFrameActive(49, 106, 197);
const QColor kFocusFrame(152, 181, 226);
const QColor kGroupUnderline(123, 164, 224);
const QColor kRowLine(206, 203, 194);

// Codes 1 and 3 have their own colours; 0, 2 and anything else are grey.
QColor HeadingColour(int code) {
    switch (code) {
        case 1:
            return QColor(0, 0, 128);
        case 3:
            return QColor(128, 0, 0);
        default:
            return QColor(96, 96, 96);
    }
}

// Draws the rows as the report view of the reporter's pages wants them.
class RowPainter : public QStyledItemDelegate {
  public:
    explicit RowPainter(TListViewItems* rows) : QStyledItemDelegate(rows), rows_(rows) {}

    // Rows are at least 17 px high and at least the font height plus 4: a 13 px font gives 17, a
    // 16 px font 20.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max({size.height(), 17, option.fontMetrics.height() + 4}));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The row index is read from column 0 of the same row, the only column holding kRowRole.
        const int rowIndex = index.siblingAtColumn(0).data(kRowRole).toInt();
        const TListViewItemRec& row = rows_->RowAt(rowIndex);
        QTreeWidget* list = rows_->List();
        const QRect cell = option.rect;
        // x0 is where column 0 starts after horizontal scrolling: a header offset of 30 puts it at
        // -30.
        const int x0 = -list->header()->offset();
        const int d = row.indent ? rows_->IndentStep() : 0;
        const bool selected = option.state & QStyle::State_Selected;
        painter->save();
        QRect background = cell;
        // The fill starts 2 px past the row's left edge and past its indent; the strip to the left
        // keeps the view's own background.
        background.setLeft(std::max(cell.left(), x0 + d + 2));
        painter->fillRect(background, selected ? kSelectedBackground : QColor(Qt::white));
        if (row.group) {
            PaintGroup(painter, row, cell, x0);
        } else {
            PaintCells(painter, row, index.column(), cell, x0 + d + 2);
        }
        if (list->currentIndex().row() == index.row()) {
            // One frame around the whole row: each cell draws its part of it.
            const bool active = list->hasFocus() && selected;
            painter->setPen(active ? kFocusFrameActive : kFocusFrame);
            const int left = std::max(cell.left(), x0 + d + 2);
            painter->drawLine(left, cell.top(), cell.right(), cell.top());
            painter->drawLine(left, cell.bottom(), cell.right(), cell.bottom());
            if (index.column() == 0) {
                painter->drawLine(left, cell.top(), left, cell.bottom());
            }
            // A group row is a single spanned cell, so its right edge closes the frame; plain rows
            // close it only on the last column.
            if (row.group || index.column() == list->columnCount() - 1) {
                painter->drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
            }
        }
        painter->restore();
    }

  private:
    void PaintGroup(QPainter* painter, const TListViewItemRec& row, const QRect& cell,
                    int x0) const {
        painter->fillRect(
            QRect(QPoint(x0 + 2, cell.bottom() - 1), QPoint(cell.right(), cell.bottom())),
            kGroupUnderline);
        // The heading starts at x0 + 15, clear of the sign. Groups with colour code 0 are moved
        // one indent step further right.
        const int headingLeft = x0 + 15 + (row.colourCode == 0 ? rows_->IndentStep() : 0);
        QRect text(QPoint(headingLeft, cell.top() - 1), QPoint(cell.right(), cell.bottom() - 1));
        painter->setFont(rows_->HeadingFont());
        painter->setPen(HeadingColour(row.colourCode));
        painter->drawText(
            text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(row.heading, Qt::ElideRight, text.width()));
        // The sign's pixmap is chosen by whether the group is expanded.
        painter->drawPixmap(x0 + 1, cell.top() + 1, GroupSign(row.expanded));
    }

    void PaintCells(QPainter* painter, const TListViewItemRec& row, int column, const QRect& cell,
                    int rowLeft) const {
        // Empty rows get no bottom line, so they show as gaps between blocks.
        if (!row.empty) {
            painter->setPen(kRowLine);
            painter->drawLine(std::max(cell.left(), rowLeft), cell.bottom(), cell.right(),
                              cell.bottom());
        }
        if (column == 0 && row.icon >= 0) {
            painter->drawPixmap(rowLeft, cell.top(), RowIcon(row.icon));
        }
        const int cx = cell.left();
        // Column 0 text starts 20 px in to clear a 16 px icon; other columns start 6 px in. For
        // column 1 at x 0 with width 100 the text spans 6 to 93. Column 0 takes its indent from
        // the spaces AddRow prepended, not from rowLeft.
        const QRect text(QPoint(cx + (column == 0 ? 20 : 6), cell.top()),
                         QPoint(cx + cell.width() - 6 + (column == 0 ? 4 : 0) - 1, cell.bottom()));
        // Rows with fewer texts than columns show blanks in the rest.
        const QString value = column < row.columns.size() ? row.columns[column] : QString();
        painter->setPen(Qt::black);
        painter->drawText(text,
                          rows_->ColumnAlignment(column) | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(value, Qt::ElideRight, text.width()));
    }

    TListViewItems* rows_;
};

}  // namespace

// Parented to the list, so it is deleted with it; the delegate is parented to this object. The
// viewport's filter sees the mouse events and the list's filter sees the keys.
TListViewItems::TListViewItems(QTreeWidget* list, QList<Qt::Alignment> columnAlignments)
    : QObject(list), list_(list), alignments_(std::move(columnAlignments)) {
    list_->setRootIsDecorated(false);
    list_->setItemsExpandable(false);
    list_->setUniformRowHeights(true);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setIconSize(QSize(16, 16));
    list_->setItemDelegate(new RowPainter(this));
    // Groups open and close only through their sign, handled in eventFilter, not on double click.
    list_->setExpandsOnDoubleClick(false);
    viewport_ = list_->viewport();
    viewport_->installEventFilter(this);
    list_->installEventFilter(this);
}

TListViewItems::~TListViewItems() = default;

// Only right or centre alignment is kept, reduced to its horizontal bits: AlignRight | AlignTop
// gives AlignRight. Anything else, including a column without an entry, is left.
Qt::Alignment TListViewItems::ColumnAlignment(int column) const {
    const Qt::Alignment alignment =
        column < alignments_.size() ? alignments_[column] : Qt::Alignment(Qt::AlignLeft);
    return alignment & (Qt::AlignRight | Qt::AlignHCenter) ? alignment & Qt::AlignHorizontal_Mask
                                                           : Qt::Alignment(Qt::AlignLeft);
}

// The indent text grows by spaces until it is at least 14 px wide, up to 64 spaces. With 4 px
// spaces that is 4 spaces, and indentStep_ becomes 16.
void TListViewItems::SetUp() {
    setUp_ = true;
    headingFont_ = list_->font();
    headingFont_.setWeight(QFont::Bold);
    const QFontMetrics metrics(list_->font());
    indentText_ = QStringLiteral(" ");
    while (metrics.horizontalAdvance(indentText_) < 14 && indentText_.size() < 64) {
        indentText_ += QLatin1Char(' ');
    }
    indentStep_ = metrics.horizontalAdvance(indentText_);
}

// groupLevel_ counts group rows since the last empty row, and plain rows after two or more groups
// are indented. With group, group, row the row is indented; with group, row it is not; an empty
// row starts a new count.
void TListViewItems::AddRow(const QStringList& columnTexts, const QString& heading, bool isGroup,
                            int colourCode, int icon) {
    if (!setUp_) {
        SetUp();
    }
    TListViewItemRec row;
    row.columns = columnTexts;
    row.icon = icon;
    row.group = isGroup;
    row.colourCode = colourCode;
    row.heading = heading;
    // A row is empty when its joined texts are only whitespace. Groups never count as empty.
    row.empty = !isGroup && columnTexts.join(QString()).trimmed().isEmpty();
    if (isGroup) {
        ++groupLevel_;
    } else if (row.empty) {
        groupLevel_ = 0;
    } else if (groupLevel_ >= 2) {
        if (row.columns.isEmpty()) {
            row.columns << QString();
        }
        // The indent is real text, so the item's text and the painted text both carry the spaces.
        row.columns[0].prepend(indentText_);
        row.indent = true;
    }
    // The link to the preceding row is set only when that row is not empty; after an empty row,
    // and for the first row, it is left unset.
    if (!rows_.empty() && !rows_.back().empty) {
        row.previous = int(rows_.size()) - 1;
    }
    rows_.push_back(row);
    const int index = int(rows_.size()) - 1;
    rows_.back().item = MakeItem(index);
    list_->addTopLevelItem(rows_.back().item);
    if (row.group) {
        // Spanning works through the tree, so it is set only after the item has been added.
        rows_.back().item->setFirstColumnSpanned(true);
    }
}

QTreeWidgetItem* TListViewItems::MakeItem(int rowIndex) {
    const TListViewItemRec& row = rows_[size_t(rowIndex)];
    auto* item = new QTreeWidgetItem(row.group ? QStringList{row.heading} : row.columns);
    item->setData(0, kRowRole, rowIndex);
    return item;
}

// Maps a position among the items now in the list to a record index, or -1 past the end.
int TListViewItems::RowOfControlItem(int index) const {
    const QTreeWidgetItem* item = list_->topLevelItem(index);
    return item ? item->data(0, kRowRole).toInt() : -1;
}

// Does nothing if the row already has an item. Otherwise it inserts one right after the nearest
// earlier row that has an item, or at the top if none does, which keeps records and items in the
// same order.
void TListViewItems::Show(int rowIndex) {
    TListViewItemRec& row = rows_[size_t(rowIndex)];
    if (row.item) {
        return;
    }
    int at = 0;
    for (int i = rowIndex - 1; i >= 0; --i) {
        if (rows_[size_t(i)].item) {
            at = list_->indexOfTopLevelItem(rows_[size_t(i)].item) + 1;
            break;
        }
    }
    row.item = MakeItem(rowIndex);
    list_->insertTopLevelItem(at, row.item);
    if (row.group) {
        row.item->setFirstColumnSpanned(true);
    }
}

void TListViewItems::Hide(int rowIndex) {
    TListViewItemRec& row = rows_[size_t(rowIndex)];
    if (row.item) {
        // Deleting the item also removes it from the tree.
        delete row.item;
        row.item = nullptr;
    }
}

// With needSign the point, taken relative to the row, must fall in the sign's box: x from s + 2 to
// s + 12 and y from 2 to 12. s is 0 when the group has no previous row, so then x runs from 2 to
// 12.
bool TListViewItems::ToggleAt(int rowIndex, QPoint point, bool needSign) {
    if (rowIndex < 0 || rowIndex >= Count() || !rows_[size_t(rowIndex)].group) {
        return false;
    }
    TListViewItemRec& group = rows_[size_t(rowIndex)];
    if (needSign) {
        const int s = group.previous < 0 ? 0 : indentStep_;
        if (point.x() < s + 2 || point.x() > s + 12 || point.y() < 2 || point.y() > 12) {
            return false;
        }
    }
    group.expanded = !group.expanded;
    const bool expanded = group.expanded;
    // Repaints are held back while many items are added or deleted, then one update follows.
    list_->setUpdatesEnabled(false);
    // The walk ends at the first empty row. Expanding stops after showing a nested collapsed
    // group, so that group's rows stay hidden; collapsing hides everything up to the empty row.
    for (int i = rowIndex + 1; i < Count() && !rows_[size_t(i)].empty; ++i) {
        TListViewItemRec& row = rows_[size_t(i)];
        row.visible = expanded;
        if (expanded) {
            Show(i);
            if (row.group && !row.expanded) {
                break;
            }
        } else {
            Hide(i);
        }
    }
    list_->setUpdatesEnabled(true);
    list_->viewport()->update();
    return true;
}

bool TListViewItems::eventFilter(QObject* watched, QEvent* event) {
    // Only input is looked at: the filter also sees the list's last events while it is being
    // destroyed, when it must not be touched.
    const QEvent::Type type = event->type();
    // Any other event returns at once without touching list_.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
        type != QEvent::KeyPress) {
        return false;
    }
    const auto rowAt = [this](QPoint position, QRect* rect) {
        QTreeWidgetItem* item = list_->itemAt(position);
        if (!item) {
            return -1;
        }
        *rect = list_->visualItemRect(item);
        return item->data(0, kRowRole).toInt();
    };
    if (watched == viewport_ && type == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QRect rect;
        const int row = rowAt(mouse->position().toPoint(), &rect);
        if (row >= 0 && mouse->button() == Qt::LeftButton) {
            // The press position is made relative to the start of column 0, ignoring horizontal
            // scroll, and to the row's top, which is the frame ToggleAt tests.
            const QPoint inRow =
                mouse->position().toPoint() - QPoint(-list_->header()->offset(), rect.top());
            // The press is not consumed, so the tree still selects the row.
            ToggleAt(row, inRow, true);
        }
    } else if (watched == viewport_ && type == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QRect rect;
        const int row = rowAt(mouse->position().toPoint(), &rect);
        if (row >= 0) {
            // The double click is consumed so the tree does not act on it too.
            emit RowActivated(row);
            return true;
        }
    } else if (watched == list_ && type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QTreeWidgetItem* current = list_->currentItem();
        // Return or Enter on a current item activates its row and is consumed; other keys reach
        // the tree.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current) {
            emit RowActivated(current->data(0, kRowRole).toInt());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace rudevudid::ui

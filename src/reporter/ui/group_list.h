#pragma once

#include <QFont>
#include <QObject>
#include <QStringList>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;

namespace rudevudid::ui {

// One row of a group list, kept whether shown or folded away.
struct TListViewItemRec {
    QStringList columns;
    int icon = -1;
    bool indent = false;
    int colourCode = 0;
    bool group = false;
    bool expanded = true;
    bool empty = false;
    bool visible = true;
    QString heading;
    int previous = -1;  // the previous non-empty row; -1 after a separator or at the start
    QTreeWidgetItem* item = nullptr;  // the row's item while it is in the control
};

// The rows of one owner-drawn list: icons, bold group headings with a sign that folds the rows
// below them, indented rows of nested groups and separators between groups. The control is a
// QTreeWidget used as a flat report view; folded rows are taken out of it and put back.
class TListViewItems : public QObject {
    Q_OBJECT
  public:
    // The list's columns must be set before the first row is added; the object draws the
    // list's rows from then on and folds groups on clicks, double clicks and Enter.
    TListViewItems(QTreeWidget* list, QList<Qt::Alignment> columnAlignments);
    ~TListViewItems() override;

    void AddRow(const QStringList& columnTexts, const QString& heading, bool isGroup,
                int colourCode, int icon);
    // Folds or unfolds the group at this row; with needSign only when the point (relative to
    // the row's rectangle) lies on its sign. False when nothing changed.
    bool ToggleAt(int rowIndex, QPoint point, bool needSign);

    int Count() const { return int(rows_.size()); }
    const TListViewItemRec& RowAt(int index) const { return rows_[size_t(index)]; }
    // The row shown at this position of the control, -1 for none.
    int RowOfControlItem(int index) const;

    int IndentStep() const { return indentStep_; }
    Qt::Alignment ColumnAlignment(int column) const;
    QTreeWidget* List() const { return list_; }
    const QFont& HeadingFont() const { return headingFont_; }

  signals:
    // Double click or Enter on a row (the pages decide what that does).
    void RowActivated(int rowIndex);

  private:
    void SetUp();
    QTreeWidgetItem* MakeItem(int rowIndex);
    void Show(int rowIndex);
    void Hide(int rowIndex);
    bool eventFilter(QObject* watched, QEvent* event) override;

    QTreeWidget* list_;
    QWidget* viewport_ = nullptr;
    QList<Qt::Alignment> alignments_;
    std::vector<TListViewItemRec> rows_;
    bool setUp_ = false;
    int groupLevel_ = 0;
    int indentStep_ = 0;
    QString indentText_;
    QFont headingFont_;
};

}  // namespace rudevudid::ui

#pragma once

#include <QWidget>

#include "reporter/ui/dialog_request.h"

class QLabel;
class QTextEdit;
class QTreeWidget;

namespace rudevudid::ui {

class TListViewItems;
struct DialogFonts;

// The pages of the detailed dialog, by their number in InitialTab.
enum class PageKind { kGeneral = 0, kCallStack, kModules, kProcesses, kAssembler, kCpu };

// One column of a list page: caption text, default width, key in the state file, alignment.
struct PageColumn {
    int text;
    int width;
    const char* key;
    bool right;
};

// The columns of a list page (empty for the text pages).
QList<PageColumn> PageColumns(PageKind kind);

// A column's width when the state file has none. The first columns of the call stack and the
// modules hold 64-bit addresses: they are at least as wide as 16 hexadecimal digits in the
// list's font, so that a fresh dialog does not cut them.
int DefaultColumnWidth(PageKind kind, int column, const QFont& listFont);

// One page, alive only while it is the shown one: its list's column widths are read from the
// state file when it is made and written back when it is destroyed.
class DetailedPage : public QWidget {
    Q_OBJECT
  public:
    DetailedPage(PageKind kind, const DialogRequest& request, const DialogFonts& fonts,
                 QWidget* parent = nullptr);
    ~DetailedPage() override;

    PageKind Kind() const { return kind_; }
    QTreeWidget* List() const { return list_; }
    TListViewItems* Rows() const { return rows_; }
    QTextEdit* TextView() const { return text_; }

  private:
    void Activated(int rowIndex);

    PageKind kind_;
    const DialogRequest& request_;
    QTreeWidget* list_ = nullptr;
    TListViewItems* rows_ = nullptr;
    QTextEdit* text_ = nullptr;
};

}  // namespace rudevudid::ui

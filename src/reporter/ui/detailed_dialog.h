#pragma once

#include <QList>

#include "reporter/ui/detailed_pages.h"
#include "reporter/ui/reporter_dialog.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace rudevudid::ui {

class ClickLabel;

// The detailed dialog (RD_DIALOG): the error sign and message, the report's pages in tabs, the
// buttons and the send, screenshot and copy boxes. Collapsed it shows the message only; expanded
// it is a resizable window whose geometry and column widths the state file keeps.
class DetailedDialog : public ReporterDialog {
    Q_OBJECT
  public:
    explicit DetailedDialog(DialogRequest request, QWidget* parent = nullptr);
    void CloseForCustomButton() override { FinishWith(0); }
    ~DetailedDialog() override;

    bool Expanded() const { return expanded_; }
    // Height of the check-box band: 34, 20 or 0 pixels.
    int Band() const { return band_; }
    // Width of every button of the row.
    int ButtonWidth() const { return buttonWidth_; }
    // The page shown in each tab, in tab order.
    const QList<PageKind>& Tabs() const { return tabs_; }
    DetailedPage* CurrentPage() const { return page_; }
    // The outer size the collapsed dialog takes for its message.
    QSize CollapsedSize() const;

    static constexpr int kDefaultWidth = 745;
    static constexpr int kDefaultHeight = 468;

  protected:
    void CloseRequested() override { FinishWith(0); }
    void PaintSurface(QPainter& painter) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void LayOut();
    void Expand();
    void Collapse();
    void ToggleDetails();
    void SetResizable(bool resizable);
    void ShowPage(int tab);
    void SaveState();
    void FinishWith(int kind);
    QSize OuterSize() const;

    QLabel* message_;
    QTabWidget* tabs_widget_;
    QPushButton* terminate_;
    QPushButton* help_;
    QPushButton* ok_;
    QPushButton* details_;
    QCheckBox* send_;
    QCheckBox* screenshot_;
    QCheckBox* copy_;
    ClickLabel* support_;
    QList<PageKind> tabs_;
    DetailedPage* page_ = nullptr;
    bool expanded_ = false;
    int band_ = 0;
    int buttonWidth_ = 75;
    int showState_ = 1;
    bool sizeRecorded_ = false;
    QSize recordedSize_;
    QPoint recordedPosition_;
    bool placing_ = false;
};

}  // namespace rudevudid::ui

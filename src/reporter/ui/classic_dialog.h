#pragma once

#include "reporter/ui/reporter_dialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace rudevudid::ui {

class ClickLabel;

// The classic dialog (RD_MS_DIALOG): a fixed window 419 pixels wide in the style of a system
// error report, laid out from top to bottom by what the options offer.
class ClassicDialog : public ReporterDialog {
    Q_OBJECT
  public:
    explicit ClassicDialog(DialogRequest request, QWidget* parent = nullptr);
    void CloseForCustomButton() override;

    static constexpr int kWidth = 419;
    static constexpr QRect kHeaderBand{0, 0, 413, 51};
    static constexpr QPoint kErrorBitmapAt{372, 9};

  protected:
    void CloseRequested() override;
    void PaintSurface(QPainter& painter) override;

  private:
    void LayOut();
    // Reads and checks the boxes; false keeps the dialog open (an invalid e-mail address).
    bool TakeInputs();
    void FinishWith(int kind, bool sendChoice, bool changeSend);

    QLabel* message_;
    QCheckBox* terminate_;
    QLabel* tellUs_;
    QLabel* created_;
    QLabel* toSee_;
    ClickLabel* link_;
    QLabel* stepsLabel_;
    QPlainTextEdit* steps_;
    QLabel* emailLabel_;
    QLineEdit* email_;
    QPushButton* help_;
    QPushButton* send_;
    QPushButton* close_;
};

}  // namespace rudevudid::ui

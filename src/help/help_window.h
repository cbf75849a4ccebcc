#pragma once

#include <QDialog>

class QTextEdit;

namespace emitdav::help {

// The help window: the operating manual in a read-only text control, shown modally in MANUAL
// mode.
class TForm2 : public QDialog {
    Q_OBJECT
  public:
    explicit TForm2(QWidget* parent = nullptr);

    QTextEdit* Documentacao() const { return documentacao; }

  private:
    void FormCreate();

    QTextEdit* documentacao;
};

}  // namespace emitdav::help

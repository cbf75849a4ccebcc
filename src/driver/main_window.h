#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace emitdav::driver {

// The status window of a run: it chooses the printer when it is first activated, shows
// "Imprimindo. Aguarde..." while the job waits its second, and closing it restores the default
// printer and ends the program. In print-manager mode it is never seen.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    TForm1();

    // Closes the window; FormClose restores the default printer and the program ends. May run
    // more than once.
    void Close();

    // The window has been activated at least once (the printer choice has run).
    bool Ativado() const { return ativado; }

    QLabel* PainelAviso() const { return painelAviso; }
    QTimer* Timer1() { return &timer1; }

  protected:
    void showEvent(QShowEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    void FormCreate();
    void FormActivate();
    void Timer1Timer();
    void FormClose();

    void MostrarPainelAviso();
    void ArmarTimer();
    void MostrarManual();

    QLabel* painelAviso;
    QTimer timer1;
    bool ativado = false;
    bool desativado = false;
};

// The run's main window.
extern TForm1* Form1;

}  // namespace emitdav::driver

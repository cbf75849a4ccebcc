#pragma once

#include <QTimer>
#include <QWidget>

#include "driver/execucao.h"
#include "driver/executar_trabalho.h"

class QLabel;

namespace emitdav::driver {

// The status window of a run: when it is activated the job chooses the printer, the window shows
// "Imprimindo. Aguarde..." while the job waits its second, then starts the job and closes, which
// ends the program. In print-manager mode it is never seen. It installs itself as the title that
// the station binding sets.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    TForm1(Execucao& execucao, TrabalhoImpressao& trabalho);

    // Closes the window, which ends the program. May run more than once.
    void Close();

    // The window has been activated at least once (the printer choice has run).
    bool Ativado() const { return ativado; }

    QLabel* PainelAviso() const { return painelAviso; }
    QTimer* Timer1() { return &timer1; }

    // The job has not been started yet.
    bool TrabalhoPendente() const { return trabalhoPendente; }

  protected:
    void showEvent(QShowEvent* evento) override;
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    void FormCreate();
    void FormActivate();
    void Timer1Timer();

    void MostrarPainelAviso();
    void ArmarTimer();
    void MostrarManual();

    Execucao& execucao;
    TrabalhoImpressao& trabalho;
    QLabel* painelAviso;
    QTimer timer1;
    bool trabalhoPendente = true;
    bool ativado = false;
    bool desativado = false;
};

}  // namespace emitdav::driver

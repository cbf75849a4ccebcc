#include "driver/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>

#include "data/windows1252.h"
#include "help/documentacao.h"
#include "help/help_window.h"

namespace emitdav::driver {

namespace {
constexpr int kLargura = 321;
constexpr int kAltura = 174;
}  // namespace

TForm1::TForm1(Execucao& execucao, TrabalhoImpressao& trabalho)
    : execucao(execucao),
      trabalho(trabalho),
      painelAviso(new QLabel(QStringLiteral("Imprimindo. Aguarde..."), this)) {
    setWindowTitle(QStringLiteral("Imprimir Requisição"));
    QFont fonte(QStringLiteral("MS Sans Serif"));
    fonte.setPixelSize(11);
    setFont(fonte);

    QFont fonteAviso(QStringLiteral("Times New Roman"));
    fonteAviso.setBold(true);
    fonteAviso.setPixelSize(21);
    painelAviso->setFont(fonteAviso);
    QPalette cores = painelAviso->palette();
    cores.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
    painelAviso->setPalette(cores);
    painelAviso->setAlignment(Qt::AlignCenter);
    painelAviso->hide();

    timer1.setInterval(1000);
    timer1.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5 % early
    connect(&timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // The station binding names user and station in the title.
    execucao.MudarTituloJanelaPrincipal = [this](const std::string& titulo) {
        setWindowTitle(QString::fromStdString(data::Cp1252ToUtf8(titulo)));
    };

    FormCreate();
}

void TForm1::FormCreate() {
    resize(kLargura, kAltura);
    const QScreen* tela = QGuiApplication::primaryScreen();
    const QRect areaTrabalho = tela ? tela->availableGeometry() : QRect(0, 0, kLargura, kAltura);
    if (execucao.ParametroGerenciador()) {
        // Fully transparent and a tool window, so the status window is neither seen nor given
        // a taskbar button; it sits in the bottom-right corner of the work area.
        setWindowFlag(Qt::Tool);
        setWindowOpacity(0.0);
        move(areaTrabalho.width() - kLargura, areaTrabalho.height() - kAltura);
    } else {
        move(areaTrabalho.center() - rect().center());
    }
}

void TForm1::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    // Showing the window activates it. Platforms without window activation (offscreen, a
    // transparent tool window) never say so, so the first activation runs once the window is
    // shown and the event loop runs; later ones follow the window system.
    if (!ativado) {
        ativado = true;
        QMetaObject::invokeMethod(this, &TForm1::FormActivate, Qt::QueuedConnection);
    }
}

void TForm1::changeEvent(QEvent* evento) {
    QWidget::changeEvent(evento);
    if (evento->type() != QEvent::ActivationChange) {
        return;
    }
    if (!isActiveWindow()) {
        desativado = true;
    } else if (desativado) {
        desativado = false;
        FormActivate();
    }
}

void TForm1::FormActivate() {
    if (!trabalho.EscolherImpressora()) {
        Close();
        return;
    }
    if (execucao.ModoManual) {
        MostrarManual();
        execucao.ExecucaoConcluida = true;
        Close();
    } else {
        MostrarPainelAviso();
        ArmarTimer();
    }
}

void TForm1::MostrarPainelAviso() {
    painelAviso->setGeometry(4, 20, 282, 95);
    painelAviso->show();
}

void TForm1::ArmarTimer() {
    if (trabalhoPendente) {
        timer1.start();
    }
}

void TForm1::MostrarManual() {
    if (execucao.ExecucaoSemTela) {
        const std::string texto = help::TextoDocumentacao();
        std::fwrite(texto.data(), 1, texto.size(), stdout);
        std::fflush(stdout);
        return;
    }
    help::TForm2 ajuda(this);
    ajuda.exec();
}

void TForm1::Timer1Timer() {
    timer1.stop();
    trabalhoPendente = false;
    trabalho.ExecutarTrabalho();
    Close();
}

void TForm1::Close() {
    close();
}

void TForm1::closeEvent(QCloseEvent* evento) {
    evento->accept();
    QCoreApplication::quit();
}

}  // namespace emitdav::driver

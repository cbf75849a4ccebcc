#include "driver/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cstdio>

#include "data/estado_programa.h"
#include "data/janela_principal.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "data/windows1252.h"
#include "driver/estado_driver.h"
#include "driver/executar_trabalho.h"
#include "driver/impressora_padrao.h"
#include "driver/modo_execucao.h"
#include "help/documentacao.h"
#include "help/help_window.h"

namespace emitdav::driver {

TForm1* Form1 = nullptr;

namespace {
constexpr int kLargura = 321;
constexpr int kAltura = 174;
}  // namespace

TForm1::TForm1() : painelAviso(new QLabel(QStringLiteral("Imprimindo. Aguarde..."), this)) {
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
    data::DefinirTituloJanelaPrincipal([this](const std::string& titulo) {
        setWindowTitle(QString::fromStdString(data::Cp1252ToUtf8(titulo)));
    });

    FormCreate();
}

void TForm1::FormCreate() {
    TrabalhoPendente = true;
    resize(kLargura, kAltura);
    const QScreen* tela = QGuiApplication::primaryScreen();
    const QRect areaTrabalho = tela ? tela->availableGeometry() : QRect(0, 0, kLargura, kAltura);
    if (data::ParametroGerenciador()) {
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
    ModoGerenciador = data::ParametroGerenciador();
    data::PastaPrograma = data::PastaDoExecutavel();
    DefinirImpressoraPadrao({}, false);
    GuardarImpressoraPadraoAnterior();

    const std::string primeiro = data::ParamStr(1);
    if (data::ParamCount() > 0) {
        if (ParametroModoOM(primeiro)) {
            ModoOM = true;
            data::DadosEstacao.CaminhoRequisicao = data::DadosEstacao.CaminhoOM;
        } else if (ParametroModoCQ(primeiro)) {
            ModoCQ = true;
            data::DadosEstacao.CaminhoRequisicao = data::DadosEstacao.CaminhoCQ;
        }
    }
    EscolherImpressora();
    if (data::EncerrarPrograma) {
        Close();
        return;
    }

    if (data::ParamCount() == 0) {
        NumeroFormula = -1;
        MostrarPainelAviso();
        ArmarTimer();
    } else if (ParametroManual(primeiro)) {
        MostrarManual();
        ExecucaoConcluida = true;
        Close();
    } else {
        MostrarPainelAviso();
        if (ParametroRevenda(primeiro)) {
            data::ParametrosImpressao.TipoDAV = "REVENDA";
        } else if (!ModoOM && !ModoCQ) {
            NumeroFormula = ParametroNumeroFormula(primeiro);
        }
        ArmarTimer();
    }
}

void TForm1::MostrarPainelAviso() {
    painelAviso->setGeometry(4, 20, 282, 95);
    painelAviso->show();
}

void TForm1::ArmarTimer() {
    if (TrabalhoPendente) {
        timer1.start();
    }
}

void TForm1::MostrarManual() {
    if (ExecucaoSemTela) {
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
    TrabalhoPendente = false;
    ExecutarTrabalho();
}

void TForm1::Close() {
    close();
}

void TForm1::closeEvent(QCloseEvent* evento) {
    FormClose();
    evento->accept();
    QCoreApplication::quit();
}

void TForm1::FormClose() {
    try {
        DefinirImpressoraPadrao(ImpressoraPadraoAnterior, true);
    } catch (...) {
        // A default printer that cannot be put back must not keep the program from ending.
    }
}

}  // namespace emitdav::driver

#include <clocale>

#include "data/data_module.h"
#include "data/estado_programa.h"
#include "data/janela_principal.h"
#include "data/mensagens.h"
#include "driver/aplicacao.h"
#include "driver/encerramento_sinal.h"
#include "driver/estado_driver.h"
#include "driver/impressora_padrao.h"
#include "driver/main_window.h"
#include "driver/message_box_qt.h"
#include "driver/tela.h"
#include "driver/tratamento_excecoes.h"

using namespace emitdav;

// Exit status for the calling batch file: 0 when the run did what it was asked, 1 when it ended
// through the close request or after a reported failure.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    data::DefinirLinhaComando(argc, argv);
    // A run ended early by the user or the session still puts the old default printer back.
    driver::EncerrarAoReceberSinal(driver::RestaurarImpressoraPadraoAoEncerrar);
    driver::ExecucaoSemTela = driver::PrepararTela();

    // Qt sees only the program name: the parameters are the caller's, never Qt options.
    int argcQt = 1;
    char* argvQt[] = {argv[0], nullptr};
    driver::Aplicacao aplicacao(argcQt, argvQt);
    data::DefinirMessageBox(driver::ExecucaoSemTela ? &data::MessageBoxConsole()
                                                    : &driver::MessageBoxQt());

    driver::TForm1 form1;
    driver::Form1 = &form1;
    // The help window is built when MANUAL mode shows it: no other run needs it.
    data::TDM dm;
    data::DM = &dm;
    try {
        dm.DataModuleCreate();
    } catch (...) {
        driver::TratarExcecaoCorrente();
    }

    // The station binding may have closed the window already: the run ends without it.
    if (!data::JanelaPrincipalFechada()) {
        form1.show();
        aplicacao.exec();
    }
    return driver::ExecucaoConcluida && !driver::FalhaRelatada() ? 0 : 1;
}

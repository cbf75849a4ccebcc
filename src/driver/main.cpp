#include <clocale>

#include "data/data_module.h"
#include "data/mensagens.h"
#include "driver/aplicacao.h"
#include "driver/encerramento_sinal.h"
#include "driver/execucao.h"
#include "driver/executar_trabalho.h"
#include "driver/impressora_padrao.h"
#include "driver/main_window.h"
#include "driver/message_box_qt.h"
#include "driver/modo_execucao.h"
#include "driver/tela.h"
#include "driver/tratamento_excecoes.h"

using namespace emitdav;

// The print run: the command line, the display, the data module's start-up (TORVANEX.INI and
// the station binding) and the modes make the run's value; the main window then chooses the
// printer and starts the job. Exit status for the calling batch file: 0 when the run did what it
// was asked, 1 when it ended through the close request or after a reported failure.
int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    driver::Execucao execucao(argc, argv);
    // A run ended early by the user or the session still puts the old default printer back.
    driver::EncerrarAoReceberSinal(driver::RestaurarImpressoraPadraoAoEncerrar);
    execucao.ExecucaoSemTela = driver::PrepararTela();

    driver::TratamentoExcecoes tratamento(execucao.ExecucaoSemTela);
    // Qt sees only the program name: the parameters are the caller's, never Qt options.
    int argcQt = 1;
    char* argvQt[] = {argv[0], nullptr};
    driver::Aplicacao aplicacao(argcQt, argvQt, tratamento);
    data::DefinirMessageBox(execucao.ExecucaoSemTela ? &data::MessageBoxConsole()
                                                     : &driver::MessageBoxQt());

    data::TDM dm;
    // Destroyed before the data module and the application: the user's default printer is put
    // back however main is left.
    driver::TrabalhoImpressao trabalho(execucao, dm);
    driver::TForm1 form1(execucao, trabalho);
    tratamento.DefinirJanela(&form1);
    // The help window is built when MANUAL mode shows it: no other run needs it.
    try {
        dm.DataModuleCreate(execucao);
    } catch (...) {
        tratamento.TratarExcecaoCorrente();
    }
    driver::DefinirModoExecucao(execucao);

    // The station binding may have closed the window already: the run ends without it.
    if (!execucao.JanelaPrincipalFechada) {
        form1.show();
        aplicacao.exec();
    }
    return execucao.ExecucaoConcluida && !tratamento.FalhaRelatada() ? 0 : 1;
}

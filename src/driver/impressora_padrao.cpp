#include "driver/impressora_padrao.h"

#include <algorithm>
#include <mutex>

#include "data/mensagens.h"
#include "data/texto.h"
#include "data/windows1252.h"

namespace emitdav::driver {
namespace {

constexpr std::size_t kTamanhoMaximoEntrada = 254;

// The installed printers' names (Windows-1252), each followed by a CR, as a message shows them.
std::string ListaImpressoras(const std::vector<std::string>& impressoras) {
    std::string lista;
    for (const std::string& nome : impressoras) {
        lista += data::Cp1252ToUtf8(nome) + "\r";
    }
    return lista;
}

void AvisarSemImpressoraConfigurada(const Execucao& execucao,
                                    const std::vector<std::string>& impressoras) {
    if (execucao.ModoOM) {
        data::MostrarMensagem(
            "Não foi especificado o local da impressão da OM no campo CAMINHOOM da tabela "
            "ESTACOES.");
    } else if (execucao.ModoCQ) {
        data::MostrarMensagem(
            "Não foi especificado o local da impressão do Laudo de Análise no campo CAMINHOOM da "
            "tabela ESTACOES (é o mesmo local de impressão da OM).");
    } else {
        data::MostrarMensagem(
            "Não foi especificado o local da impressão da requisição no campo CAMINHOREQUISICAO "
            "da tabela ESTACOES.");
    }
    data::MostrarMensagem("Impressoras instaladas: \r" + ListaImpressoras(impressoras));
}

// The main thread changes the user's default printer; when a signal ends the run, the thread
// that ends it puts the old one back, so it must find the run's guard. One change at a time,
// and none after that.
std::mutex travaPadrao;
GuardaImpressoraPadrao* guardaAtiva = nullptr;

// Makes every installed printer named exactly `nome` the user's default in turn (the last one
// stays). Uses only the surface's lookups, which any thread may call.
void TornarPadrao(PrintingSurface& superficie, const std::string& nome) {
    const std::vector<std::string> impressoras = superficie.Impressoras();
    for (std::size_t i = 0; i < impressoras.size(); ++i) {
        if (impressoras[i] == nome) {
            // The names come from a lookup that leaves the surface's own selection alone.
            const NomesImpressora nomes = superficie.Nomes(int(i));
            EntradaImpressoraPadrao(nomes);
            superficie.DefinirPadraoUsuario(nomes.Dispositivo);
        }
    }
}

}  // namespace

std::string EntradaImpressoraPadrao(const NomesImpressora& nomes) {
    const std::string entrada = nomes.Dispositivo + "," + nomes.Driver + "," + nomes.Porta;
    if (entrada.size() > kTamanhoMaximoEntrada) {
        throw ErroImpressora("The default printer entry of '" +
                             data::Cp1252ToUtf8(nomes.Dispositivo) + "' has " +
                             std::to_string(entrada.size()) + " characters, more than the " +
                             std::to_string(kTamanhoMaximoEntrada) + " a printer entry may hold");
    }
    return entrada;
}

void DefinirImpressoraPadrao(const std::string& nome, bool aplicar) {
    const std::lock_guard guarda(travaPadrao);
    PrintingSurface& superficie = SuperficieImpressao();
    superficie.SelecionarPadrao();
    if (aplicar) {
        TornarPadrao(superficie, nome);
    }
}

GuardaImpressoraPadrao::GuardaImpressoraPadrao(RegistroPadrao registro)
    : registro(std::move(registro)) {
    DefinirImpressoraPadrao({}, false);
    // The record may make us wait for another run; the signal path must not wait behind that.
    anterior = this->registro.Entrar(ObterImpressoraPadrao);
    const std::lock_guard guarda(travaPadrao);
    guardaAtiva = this;
}

GuardaImpressoraPadrao::~GuardaImpressoraPadrao() {
    const std::lock_guard guarda(travaPadrao);
    Restaurar();
    guardaAtiva = nullptr;
}

void GuardaImpressoraPadrao::Restaurar() noexcept {
    if (restaurada) {
        return;
    }
    restaurada = true;
    try {
        registro.Sair(anterior, [](const std::string& nome) {
            PrintingSurface& superficie = SuperficieImpressao();
            TornarPadrao(superficie, nome);
        });
    } catch (...) {
        // A default printer that cannot be put back must not keep the program from ending.
    }
}

void RestaurarImpressoraPadraoAoEncerrar() noexcept {
    // Taken for good: the process ends right after, and the main thread must not change the
    // default again meanwhile.
    travaPadrao.lock();
    if (guardaAtiva != nullptr) {
        guardaAtiva->Restaurar();
    }
}

std::string ObterImpressoraPadrao() {
    PrintingSurface& superficie = SuperficieImpressao();
    const int indice = superficie.IndiceAtual();
    const std::vector<std::string> impressoras = superficie.Impressoras();
    if (indice < 0 || std::size_t(indice) >= impressoras.size()) {
        return "Nenhuma impressora Padrão foi detectada";
    }
    return impressoras[indice];
}

void EscolherImpressora(Execucao& execucao) {
    const std::vector<std::string> impressoras = SuperficieImpressao().Impressoras();
    std::string& procurada = execucao.DadosEstacao.CaminhoRequisicao;
    if (procurada.empty()) {
        AvisarSemImpressoraConfigurada(execucao, impressoras);
        execucao.EncerrarPrograma = true;
        return;
    }

    bool encontrada = false;
    for (const std::string& nome : impressoras) {
        encontrada = encontrada || nome == procurada;
    }
    if (!encontrada) {
        // A match takes the printer's full name at once, so the printers after it are tested
        // against that longer name.
        for (const std::string& nome : impressoras) {
            if (data::MaiusculasAZ(nome).find(data::MaiusculasAZ(procurada)) != std::string::npos) {
                procurada = nome;
                encontrada = true;
            }
        }
    }

    PrintingSurface& superficie = SuperficieImpressao();
    if (encontrada) {
        DefinirImpressoraPadrao(procurada, true);
    } else {
        data::MostrarMensagem("A impressora \"" + data::Cp1252ToUtf8(procurada) +
                              "\" informada não corresponde a nenhuma das impressoras instaladas "
                              "no servidor.\rAs opções disponíveis são:\r" +
                              ListaImpressoras(impressoras));
    }
    // The page goes to the printer settled on here, whatever another run of the same user makes
    // the default meanwhile (on a terminal server several stations share one user's default).
    const auto escolhida = std::find(impressoras.begin(), impressoras.end(), procurada);
    superficie.SelecionarImpressora(escolhida != impressoras.end()
                                        ? int(escolhida - impressoras.begin())
                                        : superficie.IndiceAtual());
}

}  // namespace emitdav::driver

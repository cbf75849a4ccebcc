#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"
#include "support/pdf_texto.h"
#include "support/servidor_firebird.h"

namespace emitdav::testes {
namespace {

constexpr int kEstacoes = 5;
constexpr int kLinhas = 12;

// The words that station `estacao`'s order puts on its page: one per line, such as "E03L07".
std::vector<std::string> PalavrasDaEstacao(int estacao) {
    std::vector<std::string> palavras;
    for (int linha = 1; linha <= kLinhas; ++linha) {
        char palavra[16];
        std::snprintf(palavra, sizeof palavra, "E%02dL%02d", estacao, linha);
        palavras.push_back(palavra);
    }
    return palavras;
}

std::string Pedido(int estacao) {
    std::string pedido;
    for (const std::string& palavra : PalavrasDaEstacao(estacao)) {
        pedido += "02" + palavra + "\r\n";
    }
    return pedido;
}

// One station of a pharmacy, whose user is bound to station 0N in the central server's ESTACOES
// and whose printer is its own: a machine of its own (its own program folder) or a session of a
// terminal server (one program folder, one set of printers and one user's default printer for
// every station).
struct Estacao {
    int numero;
    std::string usuario;
    std::string impressora;
    const ProgramaEmitdav* programa;

    std::string Codigo() const { return "0" + std::to_string(numero); }

    // The words of every page its printer holds, one list per page.
    std::vector<std::vector<std::string>> Paginas() const {
        std::vector<std::vector<std::string>> paginas;
        for (const auto& arquivo :
             std::filesystem::directory_iterator(programa->Pasta() + "impressoras/" + impressora)) {
            if (arquivo.path().extension() != ".pdf") {
                continue;
            }
            std::vector<std::string> palavras;
            for (const PalavraPdf& palavra : LerPaginaPdf(arquivo.path()).palavras) {
                palavras.push_back(palavra.texto);
            }
            paginas.push_back(palavras);
        }
        return paginas;
    }
};

// Five stations print the same document at the same moment through one central server: the
// layout model imports each order into the RELATORIO rows of the same report name.
class EstacoesSimultaneas : public ::testing::Test {
  protected:
    EstacoesSimultaneas() {
        CriarBancos(bancos.Caminho(), true);
        servidor = std::make_unique<ServidorFirebird>(bancos.Caminho());
    }

    // The stations, each on a machine of its own or all on one terminal server.
    void Instalar(bool servidorDeTerminais) {
        for (int numero = 1; numero <= kEstacoes; ++numero) {
            if (programas.empty() || !servidorDeTerminais) {
                programas.push_back(std::make_unique<ProgramaEmitdav>());
            }
            const ProgramaEmitdav& programa = *programas.back();
            // Station 01 is the demo's; the others are added beside it.
            Estacao estacao{numero, numero == 1 ? "demo" : "est0" + std::to_string(numero),
                            numero == 1 ? "Demo_PDF" : "Impressora0" + std::to_string(numero),
                            &programa};
            if (numero > 1) {
                ExecutarSql(
                    servidor->BancoDados(),
                    "insert into ESTACOES (ESTACAO, DATBASNAM, CAMINHOREQUISICAO, "
                    "CAMINHOOM, CAMINHOECF, USUARIO) values (?, 'TORVANEX', ?, ?, '1', ?)",
                    {estacao.Codigo(), estacao.impressora, estacao.impressora, estacao.usuario});
            }
            programa.Escrever(
                "TORVANEX.INI",
                LinhaIni("IP DO SERVIDOR CENTRAL", servidor->Endereco()) +
                    LinhaIni("TIPO DE DAV", "FORMULAS") + LinhaIni("MODELO DO DAV", "LARGO") +
                    LinhaIni("QDE DE COPIAS", "1") + LinhaIni("FONTE DO CORPO", "Courier New") +
                    LinhaIni("TAMANHO DO FONTE DO CORPO", "9") +
                    LinhaIni("MARGEM ESQUERDA GERAL", "18") +
                    LinhaIni("MARGEM SUPERIOR DO CORPO", "72") +
                    LinhaIni("ENTRELINHAMENTO DO CORPO", "12"));
            programa.Escrever("impressoras/" + estacao.impressora + "/dpi", "600");
            programa.Escrever("Interfac" + estacao.Codigo() + "/Pedido3.txt", Pedido(numero));
            programa.Escrever("Interfac" + estacao.Codigo() + "/Pedido.txt", Pedido(numero));
            estacoes.push_back(std::move(estacao));
        }
    }

    // Starts every station's run for `primeiro` at once and waits for all of them.
    void ImprimirAoMesmoTempo(const std::string& primeiro) {
        std::vector<ProcessoFilho> execucoes;
        for (const Estacao& estacao : estacoes) {
            execucoes.push_back(estacao.programa->Iniciar({primeiro, "", estacao.usuario}));
        }
        for (std::size_t i = 0; i < execucoes.size(); ++i) {
            SCOPED_TRACE("station " + estacoes[i].Codigo());
            const ResultadoProcesso resultado = execucoes[i].Aguardar(180);
            EXPECT_EQ(resultado.erros, "");
            EXPECT_EQ(resultado.status, 0);
        }
    }

    // Each station's printer holds exactly one page, and that page exactly its own lines.
    void CadaPaginaComAsSuasLinhas() const {
        for (const Estacao& estacao : estacoes) {
            SCOPED_TRACE("station " + estacao.Codigo());
            const auto paginas = estacao.Paginas();
            ASSERT_EQ(paginas.size(), 1u);
            EXPECT_EQ(paginas[0], PalavrasDaEstacao(estacao.numero));
        }
    }

    // The report keeps the lines of one import: the last station's to print.
    void RelatorioDeUmaEstacao(const std::string& relatorio) const {
        std::vector<std::string> conteudos;
        for (const data::SqlRow& linha :
             ExecutarSql(servidor->BancoInterface(),
                         "select CONTEUDO from RELATORIO where RELATORIO = ? order by CAMPO",
                         {relatorio}, 1)) {
            conteudos.push_back(std::get<std::string>(linha[0]));
        }
        ASSERT_EQ(conteudos.size(), std::size_t{kLinhas});
        const int estacao = std::stoi(conteudos[0].substr(1, 2));
        EXPECT_EQ(conteudos, PalavrasDaEstacao(estacao));
    }

    PastaTemporaria bancos;
    std::unique_ptr<ServidorFirebird> servidor;
    std::vector<std::unique_ptr<ProgramaEmitdav>> programas;
    std::vector<Estacao> estacoes;
};

TEST_F(EstacoesSimultaneas, EachStationPrintsOnlyItsOwnFormula) {
    Instalar(false);
    ImprimirAoMesmoTempo("3");
    CadaPaginaComAsSuasLinhas();
    RelatorioDeUmaEstacao("DAV3");

    // Other programs of the system read RELATORIO: its layout is what it always was.
    std::vector<std::string> colunas;
    for (const data::SqlRow& linha :
         ExecutarSql(servidor->BancoInterface(),
                     "select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS "
                     "where RDB$RELATION_NAME = 'RELATORIO' order by RDB$FIELD_POSITION",
                     {}, 1)) {
        colunas.push_back(std::get<std::string>(linha[0]));
    }
    EXPECT_EQ(colunas,
              (std::vector<std::string>{"RELATORIO", "CAMPO", "CONTEUDO", "X", "Y", "ALTURA",
                                        "COMPRIMENTO", "FONTE", "TAMFONTE", "NEGRITO", "CORFONTE",
                                        "DATABASENAME", "TABELA", "DATASOURCE", "FIELDNAME"}));
}

TEST_F(EstacoesSimultaneas, EachStationPrintsOnlyItsOwnWholeOrderOnADatabaseWithoutLocks) {
    // An interface database made before the runs locked their reports: the stations make the
    // table of the locks themselves, all at the same moment.
    ExecutarSql(servidor->BancoInterface(), "drop table TRAVA_RELATORIO", {}, 1);
    Instalar(false);
    ImprimirAoMesmoTempo("");
    CadaPaginaComAsSuasLinhas();
    RelatorioDeUmaEstacao("DAV-1");
}

// On a terminal server the stations' sessions share the user's default printer, which every run
// makes its own station's printer: each page still goes to the printer its run settled on.
TEST_F(EstacoesSimultaneas, StationsOfATerminalServerPrintOnTheirOwnPrinters) {
    Instalar(true);
    ImprimirAoMesmoTempo("3");
    CadaPaginaComAsSuasLinhas();
}

}  // namespace
}  // namespace emitdav::testes

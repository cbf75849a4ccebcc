#include "data/data_module.h"

#include <cstdlib>
#include <filesystem>

#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"

namespace emitdav::data {

namespace {

SqlConnectionParams ParametrosConexao(std::string database, int dialeto) {
    return {.Database = std::move(database),
            .UserName = "sysdba",
            .Password = "palomerix",
            .SqlDialect = dialeto,
            .VendorLib = kBibliotecaClientePadrao};
}

// With a central server the database strings are the ones its aliases know; without one, the
// client library's embedded engine opens the files under the program's folder.
std::string BancoDados(const TEstadoPrograma& estado, const std::string& arquivoLocal,
                       const std::string& caminhoServidor) {
    const std::string& servidor = estado.ParametrosImpressao.IpServidorCentral;
    return servidor.empty() ? estado.PastaPrograma + arquivoLocal
                            : servidor + ":" + caminhoServidor;
}

// The first line of CaminhoGDS.txt names the folder of the client library; empty when the file
// is absent or its first line is empty.
std::string PastaBibliotecaCliente(const std::string& pastaPrograma) {
    const std::string arquivo = pastaPrograma + "CaminhoGDS.txt";
    if (!std::filesystem::exists(arquivo)) {
        return {};
    }
    const std::vector<std::string> linhas = DividirLinhas(LerArquivo(arquivo));
    return linhas.empty() ? std::string() : Cortar(linhas.front(), 100);
}

}  // namespace

int TempoLimiteBancos(const char* valor) {
    if (valor == nullptr || *valor == '\0') {
        return kTempoLimitePadrao;
    }
    const std::string texto = valor;
    int segundos = 0;
    const bool digitos =
        texto.size() <= 4 && texto.find_first_not_of("0123456789") == std::string::npos;
    if (digitos) {
        segundos = std::stoi(texto);
    }
    if (!digitos || segundos < 1 || segundos > 3600) {
        throw SqlError(
            "EMITDAV_DB_TIMEOUT must be a whole number of seconds from 1 to 3600, not '" + texto +
            "'");
    }
    return segundos;
}

TDM::TDM()
    : SQLConnection1("TorvDados", ParametrosConexao("c:\\torvanex\\dados\\Torvanex.bd", 3)),
      SQLConnection2("Interfac01", ParametrosConexao("c:\\torvanex\\interfac01\\torvanex.bd", 1)),
      SQLDS_Usuarios{&SQLConnection1,
                     "select USUARIO, CODIGO, SENHA, ACESSO, ARQUIVO, LOGADO, ESTACAO, "
                     "CONSIST_INICIAL, DEFVIDEOZEK from USUARIOS order by USUARIO",
                     {}},
      DSP_Usuarios{&SQLDS_Usuarios, UpdateMode::WhereKeyOnly, "USUARIOS", {"USUARIO"}},
      Usuarios(DSP_Usuarios),
      SQLDS_Estacoes{&SQLConnection1,
                     "select ESTACAO, DATBASNAM, TIPO, ATCAIXA, ESVAZIAR, EMUSO, "
                     "CAMINHOREQUISICAO, CAMINHOOM, CAMINHOECF, CAMINHOSEQUENCIAL1, CAMINHO2, "
                     "ROTULO1, ROTULO2, ROTULO3, ROTULO4, ROTULO5, ROTULO6, USUARIO from ESTACOES",
                     {}},
      DSP_Estacoes{&SQLDS_Estacoes, UpdateMode::WhereKeyOnly, "ESTACOES", {"ESTACAO"}},
      Estacoes(DSP_Estacoes),
      SQLDS_ECFS{&SQLConnection1,
                 "select CODIGOECF, ULTIMONCUPOM, PARAM01, PARAM02, PARAM03, PARAM10, PARAM11, "
                 "PARAM12, PARAM13, PARAM14 from ECFS",
                 {}},
      DSP_ECFS{&SQLDS_ECFS, UpdateMode::WhereKeyOnly, "ECFS", {"CODIGOECF"}},
      ECFS(DSP_ECFS),
      SQLDS_Relatorio{&SQLConnection2,
                      "select RELATORIO, CAMPO, CONTEUDO, X, Y, ALTURA, COMPRIMENTO, FONTE, "
                      "TAMFONTE, NEGRITO, CORFONTE, DATABASENAME, TABELA, DATASOURCE, FIELDNAME "
                      "from RELATORIO order by RELATORIO, CAMPO",
                      {}},
      // RELATORIO has no key: a changed row is found by all the values it was read with.
      DSP_Relatorio{&SQLDS_Relatorio, UpdateMode::WhereAll, "RELATORIO", {}},
      Relatorios(DSP_Relatorio),
      SQLQuery1(SQLConnection2) {
    Relatorios.AfterPost = [this](ClientDataSet& dataSet) { RelatoriosAfterPost(dataSet); };
    Relatorios.AfterDelete = [this](ClientDataSet& dataSet) { RelatoriosAfterDelete(dataSet); };
}

void TDM::DataModuleCreate(TEstadoPrograma& estado) {
    LerParametrosImpressao(estado);
    SQLConnection1.Params.TimeoutSeconds = SQLConnection2.Params.TimeoutSeconds =
        TempoLimiteBancos(std::getenv("EMITDAV_DB_TIMEOUT"));

    if (const std::string pasta = PastaBibliotecaCliente(estado.PastaPrograma); !pasta.empty()) {
        SQLConnection1.Params.VendorLib =
            pasta + (pasta.back() == '/' ? "" : "/") + kBibliotecaClientePadrao;
    }

    SQLConnection1.Close();
    SQLConnection1.Params.Database =
        BancoDados(estado, "dados/torvanex.bd", "C:\\torvanex\\dados\\torvanex.bd");

    if (estado.ParametroGerenciador()) {
        // The print manager names the printer for every kind of document; no station is bound.
        estado.DadosEstacao.CaminhoOM = estado.ParamStr(4);
        estado.DadosEstacao.CaminhoCQ = estado.ParamStr(4);
        estado.DadosEstacao.CaminhoRequisicao = estado.ParamStr(4);
    } else if (IdentificarEstacao(estado).empty()) {
        MostrarMensagem("Não foi possível identificar o usuário. O programa será fechado.");
        estado.EncerrarPrograma = true;
    }

    // One interface database serves every station; the station code only names the folder
    // of its order files.
    SQLConnection2.Close();
    SQLConnection2.Params.Database =
        BancoDados(estado, "Interfac/torvanex.bd", "C:\\torvanex\\Interfac\\torvanex.bd");
}

namespace {

// Applies every pending change, then reads the rows again. A change the database rejects stays
// pending, and the refresh would then only say "Must apply updates before refreshing data":
// the database's own reason is what reaches the caller instead.
void AplicarEAtualizar(ClientDataSet& dataSet) {
    if (dataSet.ApplyUpdates(-1) > 0) {
        throw SqlError(dataSet.LastApplyError());
    }
    dataSet.Refresh();
}

}  // namespace

void TDM::RelatoriosAfterPost(ClientDataSet& dataSet) {
    AplicarEAtualizar(dataSet);
}

void TDM::RelatoriosAfterDelete(ClientDataSet& dataSet) {
    AplicarEAtualizar(dataSet);
}

}  // namespace emitdav::data

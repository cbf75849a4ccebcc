#include <charconv>
#include <ctime>
#include <limits>
#include <optional>

#include "data/data_module.h"
#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "data/texto.h"
#include "data/windows1252.h"

namespace emitdav::data {
namespace {

constexpr char kConsultaEstacao[] =
    "Select ESTACAO, DATBASNAM, TIPO, ATCAIXA, ESVAZIAR, EMUSO, CAMINHOREQUISICAO, CAMINHOOM, "
    "CAMINHOECF, CAMINHOSEQUENCIAL1, CAMINHO2, ROTULO1, ROTULO2, ROTULO3, ROTULO4, ROTULO5, "
    "ROTULO6, USUARIO  from ESTACOES where upper(USUARIO) = ?";

constexpr char kConsultaECF[] =
    "select CODIGOECF, ULTIMONCUPOM, PARAM01, PARAM02, PARAM03, PARAM10, PARAM11, PARAM12, "
    "PARAM13, PARAM14 from ECFS where CODIGOECF = ?";

// "Ultima atividade: dd/mm/yy hh:nn:ss" at this moment, local time.
std::string UltimaAtividade() {
    const std::time_t agora = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&agora, &local);
    char texto[32];
    std::strftime(texto, sizeof texto, "%d/%m/%y %H:%M:%S", &local);
    return std::string("Ultima atividade: ") + texto;
}

// The code as a whole number when it is exactly the decimal text of one (no sign but a minus,
// no leading zeros or blanks) that fits a CODIGOECF; any other text can never equal a code read
// back as decimal text, so it is not looked up.
std::optional<std::int64_t> CodigoDecimal(const std::string& texto) {
    std::int64_t codigo = 0;
    const char* fim = texto.data() + texto.size();
    const auto [parou, erro] = std::from_chars(texto.data(), fim, codigo);
    if (erro != std::errc() || parou != fim || std::to_string(codigo) != texto ||
        codigo < std::numeric_limits<std::int32_t>::min() ||
        codigo > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return codigo;
}

void MostrarUsuarioSemEstacao(const std::string& nomeUsuario) {
    const std::string nome = Cp1252ToUtf8(nomeUsuario);
    MostrarMensagem(
        "Não foi possível selecionar uma área de trabalho para o usuário \"" + nome + "\". \r\r" +
        "Causas prováveis: \r\r" +
        "  1) Na tabela \"Estacoes.db\" não foi incluída uma estação para o usuário \"" + nome +
        "\".\r" +
        "     Obs: Criar também a área de trabalho física (pasta C:\\Torvanex\\InterfacXX) para "
        "este usuário.\r" +
        "  --> Favor contactar o suporte técnico da ZEK SISTEMAS <--");
}

}  // namespace

std::string TDM::IdentificarEstacao(TEstadoPrograma& estado) {
    // ESTACOES and ECFS are read one after the other: one connection serves both.
    const SqlConnectionUse conexao(SQLConnection1);
    TDadosEstacao& DadosEstacao = estado.DadosEstacao;
    DadosEstacao.CodigoEstacao.clear();
    std::string resultado;
    DadosEstacao.NomeUsuario = Cortar(estado.ParamStr(3), 60);
    const std::string usuario = MaiusculasAZ(DadosEstacao.NomeUsuario);

    // The name travels as a parameter, so quotes and any other byte in it are just text.
    Estacoes.Close();
    SQLDS_Estacoes.CommandText = kConsultaEstacao;
    SQLDS_Estacoes.Params = {usuario};
    Estacoes.Open();
    if (!Estacoes.Eof() && MaiusculasAZ(Estacoes.FieldByName("USUARIO").AsString()) == usuario) {
        DadosEstacao.CodigoEstacao = Cortar(Estacoes.FieldByName("ESTACAO").AsString(), 2);
        resultado = Estacoes.FieldByName("DATBASNAM").AsString();
        DadosEstacao.CaminhoECF = Estacoes.FieldByName("CAMINHOECF").AsString();
        DadosEstacao.CaminhoRequisicao = Estacoes.FieldByName("CAMINHOREQUISICAO").AsString();
        DadosEstacao.CaminhoOM = Estacoes.FieldByName("CAMINHOOM").AsString();
        DadosEstacao.CaminhoCQ = Estacoes.FieldByName("CAMINHOOM").AsString();

        if (estado.MudarTituloJanelaPrincipal) {
            estado.MudarTituloJanelaPrincipal(
                Utf8ToCp1252(" Usuário: \"") + DadosEstacao.NomeUsuario +
                Utf8ToCp1252("\"  Estação: ") + DadosEstacao.CodigoEstacao);
        }

        // A rejected update leaves the binding as it is; the row is only a marker of use.
        Estacoes.Edit();
        Estacoes.FieldByName("EMUSO").SetAsString("S");
        Estacoes.FieldByName("ATCAIXA").SetAsString(UltimaAtividade());
        Estacoes.Post();
        Estacoes.ApplyUpdates(-1);
    } else {
        MostrarUsuarioSemEstacao(DadosEstacao.NomeUsuario);
    }
    Estacoes.Close();

    if (DadosEstacao.CaminhoECF.empty()) {
        MostrarMensagem(
            "Falha na configuração do sistema: Favor preencher o campo \"CodigoECF\" para todos "
            "os registros da tabela ESTACOES antes de prosseguir.");
        estado.JanelaPrincipalFechada = true;
        return resultado;
    }

    bool aceito = false;
    if (const std::optional<std::int64_t> codigo = CodigoDecimal(DadosEstacao.CaminhoECF)) {
        ECFS.Close();
        SQLDS_ECFS.CommandText = kConsultaECF;
        SQLDS_ECFS.Params = {*codigo};
        ECFS.Open();
        aceito = !ECFS.Eof() && ECFS.FieldByName("CODIGOECF").AsString() == DadosEstacao.CaminhoECF;
        ECFS.Close();
    }
    if (!aceito) {
        MostrarMensagem(
            "Erro na configuração do sistema. Favor corrigir: Na versão 13.8 ou superior, o campo "
            "\"CaminhoECF\" da tabela de Estações deve conter o Código de identificação do ECF. E "
            "este código deve estar presente na tabela ECFs, onde deve ser colocado o Caminho do "
            "ECF.");
    }
    return resultado;
}

}  // namespace emitdav::data

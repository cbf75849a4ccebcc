/*
 * Prints a plain text file through the printing surface. The line spacings are checked and the OM
 * spacing may be replaced by a station override. Font and left margin are then set from the
 * surface's resolution, and the file is chosen from the run mode and DAV type. Each copy rereads
 * the file and draws every line at a height AlturaLinhaTexto derives from the copy, the running
 * line count and the spacing. Deleting the print-manager file comes after the document is
 * finished.
 */
#include "driver/emitir_texto.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "data/erros.h"
#include "data/mensagens.h"
#include "data/parametros_impressao.h"
#include "data/texto.h"
#include "data/windows1252.h"
#include "driver/linhas_relatorio.h"
#include "driver/posicoes.h"
#include "driver/printing_surface.h"

namespace emitdav::driver {
namespace {

// Spacings below 4 on both settings would stack every line; both become 3 and the user is told.
void VerificarEntrelinhas(data::TParametrosImpressao& ParametrosImpressao) {
    // Both must be small: OM 2 with body 10 is left alone, while OM 2 with body 3 sets both to 3.
    if (ParametrosImpressao.EntrelinhaOM < 4 && ParametrosImpressao.EntrelinhaCorpo < 4) {
        ParametrosImpressao.EntrelinhaOM = 3;
        ParametrosImpressao.EntrelinhaCorpo = 3;
        data::MostrarMensagem(
            "Erro de configuração em TORVANEX.INI:\r-> Entrelinhamento muito pequeno ou "
            "inexistente.\r   O relatório não será gerado corretamente");
    }
}

// The file to print; none when the DAV type is not one the program knows.
std::optional<std::string> ArquivoTexto(const Execucao& execucao) {
    // OM and CQ runs print the file named by the second command-line parameter, whatever the DAV
    // type.
    if (execucao.ModoOM || execucao.ModoCQ) {
        return execucao.ParamStr(2);
    }
    const std::string tipo = data::MaiusculasAZ(execucao.ParametrosImpressao.TipoDAV);
    if (tipo == "FORMULAS") {
        return execucao.ModoGerenciador ? execucao.ParamStr(2)
                                        : PastaTrabalho(execucao) + "Pedido.txt";
    }
    if (tipo == "REVENDA") {
        return PastaTrabalho(execucao) + "Peditens.txt";
    }
    data::MostrarMensagem(
        "Erro: o parâmetro \"Tipo de DAV....................................: \" não foi "
        "informado corretamente no arquivo de configuração TORVANEX.INI. Favor corrigir antes de "
        "continuar.");
    // The caller only throws once a copy is to be printed, so with zero copies an empty document
    // is still finished.
    return std::nullopt;
}

void ApagarArquivoDoGerenciador(const std::string& arquivo) {
    try {
        if (::unlink(arquivo.c_str()) != 0) {
            data::MostrarMensagem("Erro ao tentar imprimir o arquivo \"" +
                                  data::Cp1252ToUtf8(arquivo) + "\"");
        }
    } catch (...) {
        // The document is printed already; nothing here may turn the run into a failure.
    }
}

}  // namespace

void EmitirTexto(Execucao& execucao) {
    data::TParametrosImpressao& ParametrosImpressao = execucao.ParametrosImpressao;
    VerificarEntrelinhas(ParametrosImpressao);
    // The override applies only when EntrOMImpressora equals CaminhoOM after MaiusculasAZ;
    // EntrOMImpressora itself is not converted.
    if (ParametrosImpressao.EntrOMImpressora ==
        data::MaiusculasAZ(execucao.DadosEstacao.CaminhoOM)) {
        ParametrosImpressao.EntrelinhaOM = ParametrosImpressao.EntrOMValor;
    }

    const bool omOuCq = execucao.ModoOM || execucao.ModoCQ;
    PrintingSurface& superficie = SuperficieImpressao();
    // Begun before the file is chosen or read; OM takes precedence over CQ when both modes are
    // set.
    DocumentoImpressao documento(superficie, execucao.ModoOM   ? "OM"
                                             : execucao.ModoCQ ? "CQ"
                                                               : "DAV");
    const int resolucao = superficie.ResolucaoHorizontal();
    const int margemEsquerda = MargemEsquerdaTexto(resolucao);
    superficie.DefinirFonte(
        {omOuCq ? ParametrosImpressao.FonteOM : ParametrosImpressao.FonteCorpo,
         omOuCq ? ParametrosImpressao.TamFonteOM : ParametrosImpressao.TamFonteCorpo,
         static_cast<std::uint32_t>(ParametrosImpressao.CorFonte), resolucao});

    const std::optional<std::string> arquivo = ArquivoTexto(execucao);
    // Written into the shared parameters, so anything reading ParametrosImpressao later also sees
    // one copy.
    if (omOuCq) {
        ParametrosImpressao.QdeCopias = 1;
    }
    const std::int32_t entrelinha =
        omOuCq ? ParametrosImpressao.EntrelinhaOM : ParametrosImpressao.EntrelinhaCorpo;
    // Keeps counting across copies: with a 40-line file the second copy's first line is 41.
    std::int32_t linha = 0;
    for (std::int32_t copia = 0; copia < ParametrosImpressao.QdeCopias; ++copia) {
        // Checked inside the loop so that zero copies never throws.
        if (!arquivo) {
            // No file was chosen: opening "nothing" fails like a missing file.
            throw data::ErroEntradaSaida("", ENOENT);
        }
        // A file changed between copies prints its new content in the later copy.
        for (const std::string& texto : data::DividirLinhas(data::LerArquivo(*arquivo))) {
            ++linha;
            superficie.DesenharTexto(
                margemEsquerda,
                static_cast<int>(AlturaLinhaTexto(copia, linha, entrelinha,
                                                  ParametrosImpressao.MargemSupSegundoCabecalho)),
                texto);
        }
    }
    documento.Terminar();

    // Only after Terminar, so the page is handed over before the file is removed.
    if (execucao.ModoGerenciador) {
        ApagarArquivoDoGerenciador(execucao.ParamStr(2));
    }
}

}  // namespace emitdav::driver

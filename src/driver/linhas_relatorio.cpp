#include "driver/linhas_relatorio.h"

#include <cstdio>

#include "data/numeros.h"
#include "data/texto.h"

namespace emitdav::driver {
namespace {

constexpr std::size_t kLimiteLeitura = 200;  // characters of a line that are read
constexpr std::size_t kPrefixo = 2;          // never printed

// The printable text of a line: its first 200 characters without the two-character prefix.
std::string SemPrefixo(const std::string& linha) {
    const std::string lida = data::Cortar(linha, kLimiteLeitura);
    return lida.size() > kPrefixo ? lida.substr(kPrefixo) : std::string();
}

std::string SemBrancosIniciais(const std::string& texto) {
    const std::size_t inicio = texto.find_first_not_of(' ');
    return inicio == std::string::npos ? std::string() : texto.substr(inicio);
}

std::string Quatro(std::int32_t contador) {
    char texto[16];
    std::snprintf(texto, sizeof texto, "%04d", contador);
    return texto;
}

// Positions are computed wide and stored in the 32-bit column as the program always has:
// settings large enough to leave 32 bits wrap around instead of failing the print. The sum is
// taken modulo 2^64, which keeps the same low 32 bits without overflowing when a huge
// coefficient puts the copy's offset near the 64-bit limit.
std::int32_t Posicao(std::int64_t margem, std::int64_t passos, std::int64_t deslocamento) {
    const std::uint64_t soma = static_cast<std::uint64_t>(margem) +
                               static_cast<std::uint64_t>(passos) +
                               static_cast<std::uint64_t>(deslocamento);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(soma));
}

}  // namespace

std::string NomeArquivoPedido(const std::string& tipoDAV, std::int32_t numeroFormula) {
    if (data::MaiusculasAZ(tipoDAV) == "REVENDA") {
        return "Peditens.txt";
    }
    if (numeroFormula == -1) {
        return "Pedido.txt";
    }
    return "Pedido" + std::to_string(numeroFormula) + ".txt";
}

std::string PastaTrabalho(const data::TEstadoPrograma& estado) {
    return estado.PastaPrograma + "Interfac" + estado.DadosEstacao.CodigoEstacao + "/";
}

bool ImpressoraFiscalEmUso(const std::string& ecfUtilizado) {
    return ecfUtilizado == "Utiliza ECF ATS" || ecfUtilizado == "Utiliza ECF AM" ||
           ecfUtilizado == "Utiliza ECF Digifarma";
}

std::vector<LinhaRelatorio> LinhasDaCopia(const std::vector<std::string>& linhas,
                                          const data::TParametrosImpressao& p, std::int32_t copia) {
    std::vector<LinhaRelatorio> resultado;
    const std::string prefixoCampo = "C" + std::to_string(copia);
    const std::int64_t deslocamento = data::ArredondarMeioPar(
        static_cast<double>(copia) * p.CoeficienteVertical * p.MargemSupSegundoCabecalho);
    std::int32_t contador = 1;
    std::int32_t ajusteCabecalho = 0;
    std::size_t proxima = 0;

    if (ImpressoraFiscalEmUso(p.ECFUtilizado)) {
        ajusteCabecalho = -3;
        for (std::int32_t j = 1; j <= 3; ++j) {
            const std::string linha = proxima < linhas.size() ? linhas[proxima++] : std::string();
            resultado.push_back({prefixoCampo + "000" + std::to_string(j),
                                 SemBrancosIniciais(SemPrefixo(linha)), p.MargemEsqCabecalho,
                                 Posicao(p.MargemSupCabecalho,
                                         std::int64_t{j - 1} * p.EntrelinhaCabecalho, deslocamento),
                                 p.FonteCabecalho, p.TamFonteCabecalho});
            ++contador;
        }
    }
    for (; proxima < linhas.size(); ++proxima) {
        std::string texto = SemPrefixo(linhas[proxima]);
        if (texto.empty()) {
            continue;
        }
        ++contador;
        resultado.push_back(
            {prefixoCampo + Quatro(contador), std::move(texto), p.MargemEsquerdaGeral,
             Posicao(p.MargemSupCorpo, std::int64_t{contador + ajusteCabecalho} * p.EntrelinhaCorpo,
                     deslocamento),
             p.FonteCorpo, p.TamFonteCorpo});
    }
    return resultado;
}

}  // namespace emitdav::driver

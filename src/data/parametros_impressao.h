#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace emitdav::data {

// The print settings of TORVANEX.INI. Zero-filled at start; a setting whose line is absent
// keeps that value, nothing else supplies defaults. Texts are Windows-1252 bytes.
struct TParametrosImpressao {
    std::string IpServidorCentral;
    std::string ECFUtilizado;
    std::string NomeCompartilhamento;
    std::int32_t CorFonte = 0;
    std::int32_t MargemEsquerdaGeral = 0;
    std::string TipoImpressora;
    std::string TipoDAV;
    std::string ModeloDAV;
    double CoeficienteVertical = 0.0;
    std::int32_t QdeCopias = 0;
    std::string FonteCabecalho;
    std::int32_t TamFonteCabecalho = 0;
    std::int32_t MargemSupCabecalho = 0;
    std::int32_t MargemEsqCabecalho = 0;
    std::int32_t EntrelinhaCabecalho = 0;
    std::int32_t MargemSupSegundoCabecalho = 0;
    std::string FonteCorpo;
    std::int32_t TamFonteCorpo = 0;
    std::int32_t MargemSupCorpo = 0;
    std::int32_t EntrelinhaCorpo = 0;
    std::string Logomarca;
    std::int32_t MargemEsqLogomarca = 0;
    std::int32_t MargemSupLogomarca = 0;
    std::int32_t MargemSupSegundaLogomarca = 0;
    std::string FonteOM;
    std::int32_t TamFonteOM = 0;
    std::int32_t EntrelinhaOM = 0;
    std::string EntrOMImpressora;
    std::int32_t EntrOMValor = 0;
};

struct TEstadoPrograma;

// Sets the run's PastaPrograma and fills its ParametrosImpressao from PastaPrograma +
// "TORVANEX.INI". A missing file shows "Arquivo TORVANEX.INI não encontrado." and sets
// EncerrarPrograma. A value that does not convert throws ErroConversao and stops reading at that
// line (earlier lines stay applied); a file that cannot be read throws ErroEntradaSaida.
void LerParametrosImpressao(TEstadoPrograma& estado);

// Applies the lines of a configuration file's contents to `parametros`, in file order, with the
// same failures as LerParametrosImpressao.
void AplicarConfiguracao(std::string_view conteudo, TParametrosImpressao& parametros);

// The text without the blanks (code 32 only; tabs stay) at its start and end.
std::string RetirarEspacos(std::string_view texto);

// The number written from column 50 to the end of `linha`, with the system's decimal separator
// or, failing that, with the other of point and comma.
double ConverterReal(std::string_view linha);
double ConverterReal(std::string_view linha, char separadorDecimal);

}  // namespace emitdav::data

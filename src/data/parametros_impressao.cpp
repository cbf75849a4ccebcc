/*
 * Reads TORVANEX.INI into TParametrosImpressao by matching fixed-width lines. Each line's first 48
 * characters are compared with a table of dotted labels, and the value is read from column 50 on.
 * kConfiguracoes pairs each label with a pointer to the target member and a Conversao kind;
 * Aplicar switches on that kind to trim, cut or convert the value with the parsers of numeros.h. A
 * separate "ENTR OM:" line form carries a printer name and a number. Lines are applied in file
 * order, so a later line with the same label overwrites an earlier one.
 */
#include "data/parametros_impressao.h"

#include <sys/stat.h>

#include <algorithm>
#include <variant>

#include "data/erros.h"
#include "data/estado_programa.h"
#include "data/mensagens.h"
#include "data/numeros.h"
#include "data/texto.h"

namespace emitdav::data {

namespace {

// A label can only match if it is exactly this long, since AplicarLinha compares a 48-character
// head with it. The character at index 48, between label and value, is never read.
constexpr std::size_t kTamanhoRotulo = 48;
constexpr std::size_t kInicioValor = 49;  // column 50, counted from 0
// Bounds the value field of Texto and Inteiro settings to columns 50 to 109; InteiroDaLinha and
// RealDaLinha read to the end of the line instead.
constexpr std::size_t kTamanhoValor = 60;

// How a setting's value is taken from its line.
enum class Conversao {
    Texto,           // value field trimmed, cut to the field's limit
    Inteiro,         // value field trimmed, as an integer
    InteiroDaLinha,  // everything from column 50, untrimmed, as an integer
    RealDaLinha,     // ConverterReal of the whole line
};

using Campo = std::variant<std::string TParametrosImpressao::*,
                           std::int32_t TParametrosImpressao::*, double TParametrosImpressao::*>;

struct Configuracao {
    const char* rotulo;
    bool maiusculasExatas;  // compared as written; otherwise the line is upper-cased first
    // The alternative held must match the conversao kind: Aplicar reads it with std::get, which
    // throws bad_variant_access on a mismatch.
    Campo campo;
    Conversao conversao;
    std::size_t limite;  // texts only
};

using P = TParametrosImpressao;
// Only the first three labels are compared case-sensitively; the rest are compared with the
// upper-cased head. Every line is tested against every entry.
const Configuracao kConfiguracoes[] = {
    {"IP DO SERVIDOR CENTRAL.........................:", true, &P::IpServidorCentral,
     Conversao::Texto, 60},
    {"ECF UTILIZADO..................................:", true, &P::ECFUtilizado, Conversao::Texto,
     60},
    {"NOME DO COMPARTILHAMENTO DA PASTA TORVANEX.....:", true, &P::NomeCompartilhamento,
     Conversao::Texto, 60},
    {"COR DO FONTE...................................:", false, &P::CorFonte,
     Conversao::InteiroDaLinha, 0},
    {"MARGEM ESQUERDA GERAL..........................:", false, &P::MargemEsquerdaGeral,
     Conversao::InteiroDaLinha, 0},
    {"TIPO DE IMPRESSORA.............................:", false, &P::TipoImpressora,
     Conversao::Texto, 60},
    {"TIPO DE DAV....................................:", false, &P::TipoDAV, Conversao::Texto, 20},
    {"MODELO DO DAV..................................:", false, &P::ModeloDAV, Conversao::Texto,
     20},
    {"COEFICIENTE VERTICAL IMPRESSORA................:", false, &P::CoeficienteVertical,
     Conversao::RealDaLinha, 0},
    {"QDE DE COPIAS..................................:", false, &P::QdeCopias, Conversao::Inteiro,
     0},
    {"FONTE DO CABECALHO.............................:", false, &P::FonteCabecalho,
     Conversao::Texto, 30},
    {"TAMANHO DO FONTE DO CABECALHO..................:", false, &P::TamFonteCabecalho,
     Conversao::Inteiro, 0},
    {"MARGEM SUPERIOR DO CABECALHO...................:", false, &P::MargemSupCabecalho,
     Conversao::Inteiro, 0},
    {"MARGEM ESQUERDA DO CABECALHO...................:", false, &P::MargemEsqCabecalho,
     Conversao::Inteiro, 0},
    {"ENTRELINHAMENTO DO CABECALHO...................:", false, &P::EntrelinhaCabecalho,
     Conversao::Inteiro, 0},
    {"MARGEM SUP. DO SEGUNDO CABECALHO...............:", false, &P::MargemSupSegundoCabecalho,
     Conversao::Inteiro, 0},
    {"FONTE DO CORPO.................................:", false, &P::FonteCorpo, Conversao::Texto,
     30},
    {"TAMANHO DO FONTE DO CORPO......................:", false, &P::TamFonteCorpo,
     Conversao::Inteiro, 0},
    {"MARGEM SUPERIOR DO CORPO.......................:", false, &P::MargemSupCorpo,
     Conversao::Inteiro, 0},
    {"ENTRELINHAMENTO DO CORPO.......................:", false, &P::EntrelinhaCorpo,
     Conversao::Inteiro, 0},
    {"LOGOMARCA DA EMPRESA...........................:", false, &P::Logomarca, Conversao::Texto,
     60},
    {"MARGEM ESQUERDA DA LOGOMARCA...................:", false, &P::MargemEsqLogomarca,
     Conversao::Inteiro, 0},
    {"MARGEM SUPERIOR DA LOGOMARCA...................:", false, &P::MargemSupLogomarca,
     Conversao::Inteiro, 0},
    {"MARGEM SUPERIOR DA SEGUNDA LOGOMARCA...........:", false, &P::MargemSupSegundaLogomarca,
     Conversao::Inteiro, 0},
    {"FONTE DA OM....................................:", false, &P::FonteOM, Conversao::Texto, 30},
    {"TAMANHO DO FONTE DA OM.........................:", false, &P::TamFonteOM, Conversao::Inteiro,
     0},
    {"ENTRELINHAMENTO DA OM..........................:", false, &P::EntrelinhaOM,
     Conversao::Inteiro, 0},
};

// Columns [inicio, inicio + tamanho) of a line, shorter when the line is.
std::string_view Colunas(std::string_view linha, std::size_t inicio, std::size_t tamanho) {
    // A start at or past the end gives an empty view instead of letting substr throw out_of_range;
    // substr itself shortens a count that runs past the end.
    return inicio < linha.size() ? linha.substr(inicio, tamanho) : std::string_view();
}

void Aplicar(const Configuracao& configuracao, std::string_view linha, TParametrosImpressao& p) {
    const std::string_view valor = Colunas(linha, kInicioValor, kTamanhoValor);
    switch (configuracao.conversao) {
        case Conversao::Texto:
            p.*std::get<std::string P::*>(configuracao.campo) =
                Cortar(RetirarEspacos(valor), configuracao.limite);
            break;
        case Conversao::Inteiro:
            p.*std::get<std::int32_t P::*>(configuracao.campo) =
                ConverterInteiro(RetirarEspacos(valor));
            break;
        // Untrimmed: ConverterInteiro skips leading blanks but rejects trailing ones, so a value
        // of " 255 " fails here, where an Inteiro setting would read 255.
        case Conversao::InteiroDaLinha:
            p.*std::get<std::int32_t P::*>(configuracao.campo) =
                ConverterInteiro(Colunas(linha, kInicioValor, std::string_view::npos));
            break;
        case Conversao::RealDaLinha:
            // Takes the whole line: ConverterReal cuts column 50 on itself and, when that fails,
            // retries with point and comma swapped.
            p.*std::get<double P::*>(configuracao.campo) = ConverterReal(linha);
            break;
    }
}

// The name comes from columns 10 to 49 (start 9, length 40), and its trailing dots and blanks are
// then dropped, so "ABC.......  " becomes "ABC". The value uses the same field and trimming as
// Inteiro settings.
void AplicarEntrOM(std::string_view linha, TParametrosImpressao& p) {
    std::string nome = Cortar(MaiusculasAZ(Colunas(linha, 9, 40)), 30);
    while (!nome.empty() && (nome.back() == '.' || nome.back() == ' ')) {
        nome.pop_back();
    }
    p.EntrOMImpressora = nome;
    p.EntrOMValor = ConverterInteiro(RetirarEspacos(Colunas(linha, kInicioValor, kTamanhoValor)));
}

void AplicarLinha(std::string_view linha, TParametrosImpressao& p) {
    // A line shorter than a label never matches it, so only whole 48-character heads are tested.
    if (linha.size() >= kTamanhoRotulo) {
        const std::string_view cabeca = linha.substr(0, kTamanhoRotulo);
        // Upper-cased once per line and reused for every label that is not compared as written.
        const std::string cabecaMaiuscula = MaiusculasAZ(cabeca);
        for (const Configuracao& configuracao : kConfiguracoes) {
            const std::string_view comparada =
                configuracao.maiusculasExatas ? cabeca : std::string_view(cabecaMaiuscula);
            if (comparada == configuracao.rotulo) {
                Aplicar(configuracao, linha, p);
            }
        }
    }
    // Tested apart from the label table, so a line of 8 to 47 characters can still be an ENTR OM
    // line.
    if (linha.size() >= 8 && MaiusculasAZ(linha.substr(0, 8)) == "ENTR OM:") {
        AplicarEntrOM(linha, p);
    }
}

bool ArquivoExiste(const std::string& caminho) {
    // Only existence is tested: a file that exists but cannot be read is left to fail later in
    // LerArquivo.
    struct stat informacao {};
    return ::stat(caminho.c_str(), &informacao) == 0;
}

}  // namespace

std::string RetirarEspacos(std::string_view texto) {
    const std::size_t inicio = texto.find_first_not_of(' ');
    if (inicio == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot return npos here, because a non-blank was already found at inicio.
    return std::string(texto.substr(inicio, texto.find_last_not_of(' ') - inicio + 1));
}

double ConverterReal(std::string_view linha, char separadorDecimal) {
    const std::string_view valor = Colunas(linha, kInicioValor, std::string_view::npos);
    // Only ErroConversao starts the retry, and the retry's own failure propagates quoting the
    // swapped text. With ',' as separator, "1.5" fails, becomes "1,5" and gives 1.5. "1,234.5"
    // becomes "1,234,5" and still fails on its second separator.
    try {
        return ConverterNumeroReal(valor, separadorDecimal);
    } catch (const ErroConversao&) {
        // Written with the other of point and comma: swapping one character for one keeps
        // column 50 in place.
        std::string trocada(linha);
        // Under a comma locale only points become commas; any other separator, '.' included, turns
        // commas into points.
        if (separadorDecimal == ',') {
            std::replace(trocada.begin(), trocada.end(), '.', ',');
        } else {
            std::replace(trocada.begin(), trocada.end(), ',', '.');
        }
        return ConverterNumeroReal(Colunas(trocada, kInicioValor, std::string_view::npos),
                                   separadorDecimal);
    }
}

double ConverterReal(std::string_view linha) {
    // The locale is read on every call, not once at start-up.
    return ConverterReal(linha, SeparadorDecimalSistema());
}

void AplicarConfiguracao(std::string_view conteudo, TParametrosImpressao& parametros) {
    for (const std::string& linha : DividirLinhas(conteudo)) {
        AplicarLinha(linha, parametros);
    }
}

void LerParametrosImpressao(TEstadoPrograma& estado) {
    // PastaPrograma is set before the existence check, so it is filled even when the file is
    // missing. The file name is appended with no separator added between folder and name.
    estado.PastaPrograma = PastaDoExecutavel();
    const std::string caminho = estado.PastaPrograma + "TORVANEX.INI";
    if (!ArquivoExiste(caminho)) {
        MostrarMensagem("Arquivo TORVANEX.INI não encontrado.");
        // A missing file throws nothing: the caller must check EncerrarPrograma, and
        // ParametrosImpressao keeps its earlier values.
        estado.EncerrarPrograma = true;
        return;
    }
    AplicarConfiguracao(LerArquivo(caminho), estado.ParametrosImpressao);
}

}  // namespace emitdav::data

/*
 * Checks the reader of TORVANEX.INI settings text, where each line holds a label in columns 1 to
 * 48, an unread column 49 and a value from column 50. AplicarConfiguracao writes matched values
 * into a TParametrosImpressao line by line, so tests build lines with Linha, read them with Ler
 * and compare fields. They cover label matching, trimming and cutting of text values, integer and
 * real syntax, the conversion error's message, and ConverterReal and RetirarEspacos on their own.
 */
#include "data/parametros_impressao.h"

#include <gtest/gtest.h>

#include <string>

#include "data/erros.h"

namespace emitdav::data {
namespace {

// One setting line: a label of 48 characters, column 49, and the value from column 50.
std::string Linha(std::string rotulo, const std::string& valor, char coluna49 = ' ') {
    // Dots pad the label, or it is cut, to 47 characters, and the colon makes 48; QDE DE COPIAS,
    // 13 characters, gets 34 dots.
    rotulo.resize(47, '.');
    return rotulo + ":" + coluna49 + valor;
}

// Starts from default parameters, so any field that no line sets keeps its zero or empty default.
TParametrosImpressao Ler(const std::string& conteudo) {
    TParametrosImpressao parametros;
    AplicarConfiguracao(conteudo, parametros);
    return parametros;
}

TEST(LerConfiguracao, AnEmptyFileLeavesEverySettingAtZero) {
    const TParametrosImpressao p = Ler("");
    EXPECT_EQ(p.CorFonte, 0);
    EXPECT_EQ(p.CoeficienteVertical, 0.0);
    EXPECT_EQ(p.TipoDAV, "");
    EXPECT_EQ(p.EntrOMImpressora, "");
}

// Lines may end in CR LF or a bare LF, as the margin line shows. The ENTR OM line has its own
// layout: the printer name fills columns 10 to 49, here EPSON LX-300, then 27 dots and the colon
// at column 49, with the number after it.
TEST(LerConfiguracao, ReadsEverySettingOfTheFile) {
    const std::string arquivo =
        "PARAMETROS GERAIS\r\n" + Linha("IP DO SERVIDOR CENTRAL", "servidor") + "\r\n" +
        Linha("ECF UTILIZADO", "BEMATECH") + "\r\n" +
        Linha("NOME DO COMPARTILHAMENTO DA PASTA TORVANEX", "TORVANEX") + "\r\n" +
        Linha("COR DO FONTE", "$FF") + "\r\n" + Linha("MARGEM ESQUERDA GERAL", "18") + "\n" +
        Linha("TIPO DE IMPRESSORA", "Grafica") + "\r\n" + Linha("TIPO DE DAV", "Formulas") +
        "\r\n" + Linha("MODELO DO DAV", "Largo") + "\r\n" +
        Linha("COEFICIENTE VERTICAL IMPRESSORA", "1.73") + "\r\n" + Linha("QDE DE COPIAS", "2") +
        "\r\n" + Linha("FONTE DO CABECALHO", "Times New Roman") + "\r\n" +
        Linha("TAMANHO DO FONTE DO CABECALHO", "10") + "\r\n" +
        Linha("MARGEM SUPERIOR DO CABECALHO", "30") + "\r\n" +
        Linha("MARGEM ESQUERDA DO CABECALHO", "130") + "\r\n" +
        Linha("ENTRELINHAMENTO DO CABECALHO", "20") + "\r\n" +
        Linha("MARGEM SUP. DO SEGUNDO CABECALHO", "340") + "\r\n" +
        Linha("FONTE DO CORPO", "Courier New") + "\r\n" + Linha("TAMANHO DO FONTE DO CORPO", "9") +
        "\r\n" + Linha("MARGEM SUPERIOR DO CORPO", "72") + "\r\n" +
        Linha("ENTRELINHAMENTO DO CORPO", "12") + "\r\n" +
        Linha("LOGOMARCA DA EMPRESA", "/opt/torvanex/LogoMD.jpg") + "\r\n" +
        Linha("MARGEM ESQUERDA DA LOGOMARCA", "145") + "\r\n" +
        Linha("MARGEM SUPERIOR DA LOGOMARCA", "190") + "\r\n" +
        Linha("MARGEM SUPERIOR DA SEGUNDA LOGOMARCA", "3700") + "\r\n" +
        Linha("FONTE DA OM", "Arial") + "\r\n" + Linha("TAMANHO DO FONTE DA OM", "8") + "\r\n" +
        Linha("ENTRELINHAMENTO DA OM", "11") + "\r\n" + "ENTR OM: EPSON LX-300" +
        std::string(27, '.') + ": 14\r\n";
    const TParametrosImpressao p = Ler(arquivo);
    EXPECT_EQ(p.IpServidorCentral, "servidor");
    EXPECT_EQ(p.ECFUtilizado, "BEMATECH");
    EXPECT_EQ(p.NomeCompartilhamento, "TORVANEX");
    EXPECT_EQ(p.CorFonte, 255);
    EXPECT_EQ(p.MargemEsquerdaGeral, 18);
    EXPECT_EQ(p.TipoImpressora, "Grafica");
    EXPECT_EQ(p.TipoDAV, "Formulas");
    EXPECT_EQ(p.ModeloDAV, "Largo");
    EXPECT_DOUBLE_EQ(p.CoeficienteVertical, 1.73);
    EXPECT_EQ(p.QdeCopias, 2);
    EXPECT_EQ(p.FonteCabecalho, "Times New Roman");
    EXPECT_EQ(p.TamFonteCabecalho, 10);
    EXPECT_EQ(p.MargemSupCabecalho, 30);
    EXPECT_EQ(p.MargemEsqCabecalho, 130);
    EXPECT_EQ(p.EntrelinhaCabecalho, 20);
    EXPECT_EQ(p.MargemSupSegundoCabecalho, 340);
    EXPECT_EQ(p.FonteCorpo, "Courier New");
    EXPECT_EQ(p.TamFonteCorpo, 9);
    EXPECT_EQ(p.MargemSupCorpo, 72);
    EXPECT_EQ(p.EntrelinhaCorpo, 12);
    EXPECT_EQ(p.Logomarca, "/opt/torvanex/LogoMD.jpg");
    EXPECT_EQ(p.MargemEsqLogomarca, 145);
    EXPECT_EQ(p.MargemSupLogomarca, 190);
    EXPECT_EQ(p.MargemSupSegundaLogomarca, 3700);
    EXPECT_EQ(p.FonteOM, "Arial");
    EXPECT_EQ(p.TamFonteOM, 8);
    EXPECT_EQ(p.EntrelinhaOM, 11);
    EXPECT_EQ(p.EntrOMImpressora, "EPSON LX-300");
    EXPECT_EQ(p.EntrOMValor, 14);
}

TEST(LerConfiguracao, LabelCaseRules) {
    // Most labels are matched upper-cased; the server, fiscal printer and share labels only
    // exactly as written.
    const TParametrosImpressao p =
        Ler(Linha("cor do fonte", "255") + "\n" + Linha("Ip do servidor central", "servidor") +
            "\n" + Linha("ecf utilizado", "X") + "\n" + Linha("Tipo de Dav", "Revenda") + "\n");
    EXPECT_EQ(p.CorFonte, 255);
    EXPECT_EQ(p.IpServidorCentral, "");
    EXPECT_EQ(p.ECFUtilizado, "");
    EXPECT_EQ(p.TipoDAV, "Revenda");
}

TEST(LerConfiguracao, LinesThatMatchNoLabelAreSkipped) {
    // Each of these lines puts the label or colon off its columns or ends before the value, so the
    // count keeps its default 0.
    const TParametrosImpressao p =
        Ler(" " + Linha("QDE DE COPIAS", "2") + "\n" +               // leading blank
            "QDE DE COPIAS.................................: 3\n" +  // one dot short
            "QDE DE COPIAS\n" +                                      // short line
            "; comment\n");
    EXPECT_EQ(p.QdeCopias, 0);
}

// Text values are trimmed of blanks, then cut: the logo to 60 characters, fonts to 30 and TIPO DE
// DAV to 20. Trimming comes first, since cutting the padded font value first would keep 28 F
// characters rather than 30.
TEST(LerConfiguracao, TextValuesAreTrimmedAndCut) {
    const TParametrosImpressao p = Ler(Linha("LOGOMARCA DA EMPRESA", std::string(70, 'L')) + "\n" +
                                       Linha("FONTE DO CORPO", "  " + std::string(40, 'F') + "  ") +
                                       "\n" + Linha("TIPO DE DAV", std::string(25, 'T')) + "\n" +
                                       Linha("MODELO DO DAV", "\tLargo\t") + "\n");
    EXPECT_EQ(p.Logomarca, std::string(60, 'L'));
    EXPECT_EQ(p.FonteCorpo, std::string(30, 'F'));
    EXPECT_EQ(p.TipoDAV, std::string(20, 'T'));
    EXPECT_EQ(p.ModeloDAV, "\tLargo\t");  // only blanks are trimmed
}

// A later line overwrites the earlier value with no conflict reported.
TEST(LerConfiguracao, TheLastOccurrenceOfALabelWins) {
    const TParametrosImpressao p =
        Ler(Linha("TIPO DE DAV", "FORMULAS") + "\n" + Linha("TIPO DE DAV", "REVENDA") + "\n");
    EXPECT_EQ(p.TipoDAV, "REVENDA");
}

// A tab or any other byte may sit in column 49 without affecting the value.
TEST(LerConfiguracao, ColumnFortyNineIsNeverRead) {
    const TParametrosImpressao p =
        Ler(Linha("QDE DE COPIAS", "2", '\t') + "\n" + Linha("COR DO FONTE", "7", 'x') + "\n");
    EXPECT_EQ(p.QdeCopias, 2);
    EXPECT_EQ(p.CorFonte, 7);
}

// The ENTR OM label also matches in lower case; the name in columns 10 to 49 is upper-cased, cut
// to 30 characters and stripped of trailing dots and blanks, mixed or alone. Only ASCII letters
// change, so the accented letter keeps its case.
TEST(LerConfiguracao, EntrOmNameIsUpperCasedCutAndUnpadded) {
    struct Caso {
        const char* colunas10a49;
        const char* esperado;
    };
    static constexpr Caso kCasos[] = {
        {"hp laserjet.............................", "HP LASERJET"},
        {"Epson . . . .                           ", "EPSON"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789....", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"},
        {"....                                    ", ""},
        {"impressão", "IMPRESSãO"},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.colunas10a49);
        std::string colunas = caso.colunas10a49;
        colunas.resize(40, ' ');
        // The label takes 9 columns and the name 40 more, so the value, a blank then 9, starts at
        // column 50.
        const TParametrosImpressao p = Ler("entr om: " + colunas + " 9\n");
        EXPECT_EQ(p.EntrOMImpressora, caso.esperado);
        EXPECT_EQ(p.EntrOMValor, 9);
    }
}

// Integers take an optional sign, leading blanks and a hex prefix of $, 0x or x. Hex reads 32 bits
// into a signed int, so $FFFFFFFF is -1, while decimal 2147483648 is rejected as out of range.
// Trailing blanks pass for QDE DE COPIAS here, yet 255 with a trailing blank fails for COR DO
// FONTE in the next test.
TEST(LerConfiguracao, IntegerValues) {
    struct Caso {
        const char* rotulo;
        const char* valor;
        int esperado;
    };
    static constexpr Caso kCasos[] = {
        {"COR DO FONTE", "$FF", 255},
        {"COR DO FONTE", "0xff", 255},
        {"COR DO FONTE", "x10", 16},
        {"COR DO FONTE", "  -12", -12},
        {"COR DO FONTE", "$FFFFFFFF", -1},
        {"MARGEM ESQUERDA GERAL", "+18", 18},
        {"QDE DE COPIAS", "  2  ", 2},
        {"QDE DE COPIAS", "2147483647", 2147483647},
        {"QDE DE COPIAS", "-2147483648", -2147483647 - 1},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(std::string(caso.rotulo) + " " + caso.valor);
        const TParametrosImpressao p = Ler(Linha(caso.rotulo, caso.valor) + "\n");
        // Each case names its label, and this picks the one field that label sets.
        EXPECT_EQ(caso.rotulo == std::string("QDE DE COPIAS")  ? p.QdeCopias
                  : caso.rotulo == std::string("COR DO FONTE") ? p.CorFonte
                                                               : p.MargemEsquerdaGeral,
                  caso.esperado);
    }
}

TEST(LerConfiguracao, InvalidNumbersRaiseTheParserErrorQuotingTheText) {
    struct Caso {
        const char* linha;
        const char* mensagem;
    };
    const std::string linhas[] = {
        Linha("COR DO FONTE", "255 "),
        Linha("QDE DE COPIAS", ""),
        Linha("QDE DE COPIAS", "2\t"),
        Linha("QDE DE COPIAS", "2147483648"),
        Linha("QDE DE COPIAS", "$"),
        Linha("MARGEM ESQUERDA GERAL", "18 ; cm"),
        Linha("COEFICIENTE VERTICAL IMPRESSORA", "1,7.3"),
        Linha("QDE DE COPIAS", "dois"),
        // Every byte of the text is quoted, control characters shown: a NUL no longer ends the
        // message.
        Linha("QDE DE COPIAS", std::string("2\0"
                                           "3\x7f",
                                           4)),
        Linha("QDE DE COPIAS", "tr\xeas"),
    };
    const char* mensagens[] = {
        "'255 ' is not a valid integer value",
        "'' is not a valid integer value",
        "'2\u2409' is not a valid integer value",
        "'2147483648' is not a valid integer value",
        "'$' is not a valid integer value",
        "'18 ; cm' is not a valid integer value",
        "'1.7.3' is not a valid floating point value",
        "'dois' is not a valid integer value",
        "'2\u24003\u2421' is not a valid integer value",
        "'tr\u00EAs' is not a valid integer value",
    };
    for (std::size_t i = 0; i < std::size(linhas); ++i) {
        SCOPED_TRACE(linhas[i]);
        try {
            Ler(linhas[i] + "\n");
            ADD_FAILURE() << "no error";
        } catch (const ErroConversao& erro) {
            EXPECT_STREQ(erro.what(), mensagens[i]);
        }
    }
}

// Lines are applied as read: QDE DE COPIAS is set before the bad size throws, and the FONTE DO
// CORPO line after it is never reached.
TEST(LerConfiguracao, ReadingStopsAtTheInvalidLine) {
    TParametrosImpressao p;
    EXPECT_THROW(AplicarConfiguracao(Linha("QDE DE COPIAS", "2") + "\n" +
                                         Linha("TAMANHO DO FONTE DO CORPO", "nove") + "\n" +
                                         Linha("FONTE DO CORPO", "Courier New") + "\n",
                                     p),
                 ErroConversao);
    EXPECT_EQ(p.QdeCopias, 2);
    EXPECT_EQ(p.FonteCorpo, "");
}

// The whole setting line is passed and only its value part converted; point and comma are both
// read as the decimal separator whichever one is passed, blanks around the value are trimmed and
// exponents accepted, while a mix of both separators or an empty value throws.
TEST(ConverterReal, AcceptsPointOrCommaWhateverTheSystemSeparator) {
    for (char separador : {'.', ','}) {
        SCOPED_TRACE(separador);
        EXPECT_DOUBLE_EQ(ConverterReal(Linha("X", "1.73"), separador), 1.73);
        EXPECT_DOUBLE_EQ(ConverterReal(Linha("X", "1,73"), separador), 1.73);
        EXPECT_DOUBLE_EQ(ConverterReal(Linha("X", " -2e1 "), separador), -20.0);
        EXPECT_THROW(ConverterReal(Linha("X", "1.7,3"), separador), ErroConversao);
        EXPECT_THROW(ConverterReal(Linha("X", ""), separador), ErroConversao);
    }
}

TEST(RetirarEspacos, RemovesOnlyBlanksAtTheEnds) {
    EXPECT_EQ(RetirarEspacos("  a b  "), "a b");
    // Only the space counts as a blank; tabs stay, and an all-blank or empty text becomes empty.
    EXPECT_EQ(RetirarEspacos("\ta\t"), "\ta\t");
    EXPECT_EQ(RetirarEspacos("   "), "");
    EXPECT_EQ(RetirarEspacos(""), "");
}

}  // namespace
}  // namespace emitdav::data

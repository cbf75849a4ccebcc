/*
 * Tests the text helpers: splitting a buffer into lines at every kind of line end, upper-casing
 * only ASCII letters, and reading a whole file as bytes with an error that names its path.
 */
#include "data/texto.h"

#include <gtest/gtest.h>

#include "data/erros.h"
#include "support/pasta_temporaria.h"

namespace emitdav::data {
namespace {

using Linhas = std::vector<std::string>;

TEST(DividirLinhas, EveryLineEndIsRecognised) {
    EXPECT_EQ(DividirLinhas(""), Linhas{});
    EXPECT_EQ(DividirLinhas("a\r\nb\r\n"), (Linhas{"a", "b"}));
    EXPECT_EQ(DividirLinhas("a\nb"), (Linhas{"a", "b"}));
    EXPECT_EQ(DividirLinhas("a\rb\r"), (Linhas{"a", "b"}));
    // A terminator at the very end adds no empty line, but a line end right after another yields
    // one: LF then CRLF gives a blank line, and so do two CRs in a row.
    EXPECT_EQ(DividirLinhas("a\n\r\nb\n\n"), (Linhas{"a", "", "b", ""}));
    EXPECT_EQ(DividirLinhas("a\r\rb"), (Linhas{"a", "", "b"}));
    // The embedded NUL is kept, so the input is split by its length, not at the first zero byte.
    EXPECT_EQ(DividirLinhas(std::string("a\0b\n", 4)), (Linhas{std::string("a\0b", 3)}));
}

TEST(MaiusculasAZ, ChangesOnlyAsciiLetters) {
    // Bytes above 127 pass through unchanged.
    EXPECT_EQ(MaiusculasAZ("abc xyz ABC 123 \xe7\xe3"), "ABC XYZ ABC 123 \xe7\xe3");
}

TEST(LerArquivo, ReadsBytesAndNamesThePathOnFailure) {
    testes::PastaTemporaria pasta;
    const std::string caminho = pasta.Escrever("a.txt", std::string("x\0\xff", 3));
    // The bytes come back untouched, NUL and 0xFF included.
    EXPECT_EQ(LerArquivo(caminho), std::string("x\0\xff", 3));
    EXPECT_EQ(LerArquivo(pasta.Escrever("vazio.txt", "")), "");
    try {
        LerArquivo(pasta.Caminho() + "falta.txt");
        ADD_FAILURE() << "no error";
    } catch (const ErroEntradaSaida& erro) {
        EXPECT_NE(std::string(erro.what()).find("falta.txt"), std::string::npos);
    }
    EXPECT_THROW(LerArquivo(pasta.Caminho()), ErroEntradaSaida);  // a folder
}

}  // namespace
}  // namespace emitdav::data

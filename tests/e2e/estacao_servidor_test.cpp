#include <gtest/gtest.h>

#include <string>

#include "e2e/programa_emitdav.h"
#include "support/bancos_teste.h"
#include "support/pasta_temporaria.h"
#include "support/servidor_firebird.h"

namespace emitdav::testes {
namespace {

TEST(EstacaoServidor, TheProgramBindsThroughACentralServerWithItsWindowsPaths) {
    PastaTemporaria bancos;
    CriarBancos(bancos.Caminho(), true);
    ServidorFirebird servidor(bancos.Caminho());

    // The program's own folder holds no database: only the server can answer.
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI",
                      LinhaIni("IP DO SERVIDOR CENTRAL", servidor.Endereco()) + IniModeloTexto());
    programa.Escrever("Interfac01/Pedido.txt", "01DAV de teste\r\n");
    programa.Escrever("impressoras/Demo_PDF/dpi", "600");  // the demo station's printer
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    EXPECT_EQ(resultado.erros, "");

    const auto linhas =
        ExecutarSql(servidor.BancoDados(), "select EMUSO from ESTACOES where ESTACAO = '01'");
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_EQ(std::get<std::string>(linhas[0][0]), "S");
    // The interface database answers under its alias too.
    EXPECT_NO_THROW(
        ExecutarSql(servidor.BancoInterface(), "select count(*) from RELATORIO", {}, 1));
}

TEST(EstacaoServidor, AnUnreachableServerEndsTheStartUpWithTheClientsMessage) {
    ProgramaEmitdav programa;
    programa.Escrever("TORVANEX.INI", LinhaIni("IP DO SERVIDOR CENTRAL",
                                               "127.0.0.1/" + std::to_string(PortaLivre())));
    const ResultadoProcesso resultado = programa.Executar({"3", "", "demo"});
    // The failure goes to the exception reporter: its report on standard error names it.
    EXPECT_NE(resultado.erros.find("Unable to complete network request to host \"127.0.0.1\""),
              std::string::npos)
        << resultado.erros;
    EXPECT_EQ(resultado.status, 1);
}

}  // namespace
}  // namespace emitdav::testes

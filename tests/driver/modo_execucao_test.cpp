/*
 * Tests how the first command-line argument picks the document mode and formula number, and how
 * DefinirModoExecucao turns a whole command line into the run's flags, formula, DAV type and
 * printer path. The first test checks each argument reader on its own; the last builds a run from
 * its arguments and station paths and checks every field the modes touch.
 */
#include "driver/modo_execucao.h"

#include <gtest/gtest.h>

#include <vector>

namespace emitdav::driver {
namespace {

TEST(ModoExecucao, FirstParameterSelectsTheDocument) {
    struct Caso {
        const char* primeiro;
        bool om, cq, manual, revenda;
        int formula;
    };
    // Traced through the table: "$10" reads as hexadecimal 16; anything starting with OM or CQ in
    // any case sets that mode ("Omelete.txt" too); MANUAL must match whole, so a trailing blank
    // fails; resale needs the argument to end in PEDITENS.TXT, so "EDITENS.TXT" and an extra X
    // both fail. A non-number, "REVENDA" and the empty string give -1.
    static constexpr Caso kCasos[] = {
        {"3", false, false, false, false, 3},
        {"-1", false, false, false, false, -1},
        {"abc", false, false, false, false, -1},
        {"REVENDA", false, false, false, false, -1},
        {"", false, false, false, false, -1},
        {"$10", false, false, false, false, 16},
        {"om", true, false, false, false, -1},
        {"Omelete.txt", true, false, false, false, -1},
        {"CQ", false, true, false, false, -1},
        {"cq/laudo.txt", false, true, false, false, -1},
        {"manual", false, false, true, false, -1},
        {"MANUAL ", false, false, false, false, -1},
        {"/opt/torvanex/Interfac01/peditens.txt", false, false, false, true, -1},
        {"PEDITENS.TXT", false, false, false, true, -1},
        {"EDITENS.TXT", false, false, false, false, -1},
        {"PEDITENS.TXTX", false, false, false, false, -1},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.primeiro);
        EXPECT_EQ(ParametroModoOM(caso.primeiro), caso.om);
        EXPECT_EQ(ParametroModoCQ(caso.primeiro), caso.cq);
        EXPECT_EQ(ParametroManual(caso.primeiro), caso.manual);
        EXPECT_EQ(ParametroRevenda(caso.primeiro), caso.revenda);
        EXPECT_EQ(ParametroNumeroFormula(caso.primeiro), caso.formula);
    }
}

TEST(ModoExecucao, OnlyLettersAToZAreUpperCased) {
    // "MANUAL" spelled with a Windows-1252 accented letter never selects the help mode.
    EXPECT_FALSE(ParametroManual("m\xe1nual"));
    EXPECT_TRUE(ParametroManual("mAnUaL"));
}

// Traced: no argument keeps -1; any mode sets the formula to 0 where the reader alone gives -1; OM
// and CQ move their station path into CaminhoRequisicao; a resale file sets REVENDA; the fifth
// argument GerencImpressao, with the other four before it, turns on print-manager mode.
TEST(ModoExecucao, TheRunsModesComeFromItsCommandLine) {
    struct Caso {
        std::vector<const char*> argumentos;  // after the program's name
        bool gerenciador, om, cq, manual;
        int formula;
        const char* tipoDAV;
        const char* caminhoRequisicao;  // the station's printer paths: "REQ", "OM" and "CQ"
    };
    const Caso kCasos[] = {
        {{}, false, false, false, false, -1, "Formulas", "REQ"},
        {{"7"}, false, false, false, false, 7, "Formulas", "REQ"},
        {{"Manual"}, false, false, false, true, 0, "Formulas", "REQ"},
        {{"om", "om.txt"}, false, true, false, false, 0, "Formulas", "OM"},
        {{"CQ", "laudo.txt"}, false, false, true, false, 0, "Formulas", "CQ"},
        {{"C:\\TORVANEX\\PEDITENS.TXT"}, false, false, false, false, 0, "REVENDA", "REQ"},
        {{"3", "dav.txt", "ana", "HP", "GerencImpressao"},
         true,
         false,
         false,
         false,
         3,
         "Formulas",
         "REQ"},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.argumentos.empty() ? "(none)" : caso.argumentos[0]);
        std::vector<const char*> argumentos = caso.argumentos;
        // The run expects the program's name first, as in argv, so the count includes it.
        argumentos.insert(argumentos.begin(), "emitdav");
        Execucao execucao(static_cast<int>(argumentos.size()), argumentos.data());
        execucao.ParametrosImpressao.TipoDAV = "Formulas";
        execucao.DadosEstacao.CaminhoRequisicao = "REQ";
        execucao.DadosEstacao.CaminhoOM = "OM";
        execucao.DadosEstacao.CaminhoCQ = "CQ";

        DefinirModoExecucao(execucao);

        EXPECT_EQ(execucao.ModoGerenciador, caso.gerenciador);
        EXPECT_EQ(execucao.ModoOM, caso.om);
        EXPECT_EQ(execucao.ModoCQ, caso.cq);
        EXPECT_EQ(execucao.ModoManual, caso.manual);
        EXPECT_EQ(execucao.NumeroFormula, caso.formula);
        EXPECT_EQ(execucao.ParametrosImpressao.TipoDAV, caso.tipoDAV);
        EXPECT_EQ(execucao.DadosEstacao.CaminhoRequisicao, caso.caminhoRequisicao);
    }
}

}  // namespace
}  // namespace emitdav::driver

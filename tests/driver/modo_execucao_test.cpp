#include "driver/modo_execucao.h"

#include <gtest/gtest.h>

namespace emitdav::driver {
namespace {

TEST(ModoExecucao, FirstParameterSelectsTheDocument) {
    struct Caso {
        const char* primeiro;
        bool om, cq, manual, revenda;
        int formula;
    };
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

}  // namespace
}  // namespace emitdav::driver

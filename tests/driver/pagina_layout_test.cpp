/*
 * Tests DesenharPaginaLayout on the fake surface: one titled page per call, each row drawn at its
 * layout units scaled by the resolution, in its font at the horizontal resolution and the
 * configured colour. A logo is drawn before the rows, once or twice, and a logo that cannot be
 * read is left out while the page is still finished.
 */
#include "driver/pagina_layout.h"

#include <gtest/gtest.h>

#include <QImage>

#include "data/parametros_impressao.h"
#include "driver/printing_surface_fake.h"
#include "support/pasta_temporaria.h"

namespace emitdav::driver {
namespace {

class PaginaLayoutTest : public ::testing::Test {
  protected:
    // The second logo's margin is nonzero here, so a readable logo is drawn twice unless a test
    // clears it.
    void SetUp() override {
        DefinirSuperficieImpressao(&impressora);
        parametros.MargemEsqLogomarca = 145;
        parametros.MargemSupLogomarca = 190;
        parametros.MargemSupSegundaLogomarca = 3700;
        parametros.CorFonte = 255;
    }
    void TearDown() override { DefinirSuperficieImpressao(nullptr); }

    // Writes a 60 by 20 green BMP to the test's folder and returns its path, so a readable logo of
    // known size exists.
    std::string Logomarca() {
        QImage imagem(60, 20, QImage::Format_RGB32);
        imagem.fill(Qt::green);
        const std::string caminho = pasta.Caminho() + "logo.bmp";
        imagem.save(QString::fromStdString(caminho), "BMP");
        return caminho;
    }

    testes::PastaTemporaria pasta;
    testes::PrintingSurfaceFake impressora;
    data::TParametrosImpressao parametros;
};

// Each axis scales by its own resolution: x 100 at 600 dpi gives 600 and y 100 at 300 dpi gives
// 300, six and three pixels per unit.
TEST_F(PaginaLayoutTest, RowsLandAtTheirLayoutUnitsInTheirFonts) {
    impressora.resolucaoX = 600;
    impressora.resolucaoY = 300;
    DesenharPaginaLayout(
        "DAV3", {{"C00002", "A", 100, 100, "Courier New", 9}, {"C00003", "B", 18, 96, "Arial", 12}},
        parametros);
    EXPECT_EQ(impressora.titulos, std::vector<std::string>{"DAV3"});
    ASSERT_EQ(impressora.textos.size(), 2u);
    EXPECT_EQ(impressora.textos[0].x, 600);
    EXPECT_EQ(impressora.textos[0].y, 300);
    EXPECT_EQ(impressora.textos[0].fonte.Nome, "Courier New");
    EXPECT_EQ(impressora.textos[0].fonte.PixelsPorPolegada, 600);  // the horizontal resolution
    EXPECT_EQ(impressora.textos[0].fonte.Cor, 255u);
    EXPECT_EQ(impressora.textos[1].fonte.Tamanho, 12);
    EXPECT_EQ(impressora.terminados, 1);
}

// At 50 dpi a unit comes to zero pixels, so every coordinate multiplies to zero.
TEST_F(PaginaLayoutTest, BelowFiftyOneDpiEveryRowIsAtTheCorner) {
    impressora.resolucaoX = impressora.resolucaoY = 50;
    DesenharPaginaLayout("DAV", {{"C00002", "A", 100, 100, "Arial", 9}}, parametros);
    EXPECT_EQ(impressora.textos.at(0).x, 0);
    EXPECT_EQ(impressora.textos.at(0).y, 0);
}

// The logo keeps its own 60 by 20 size; a second-logo margin of 0 leaves only the first copy.
TEST_F(PaginaLayoutTest, TheLogoIsDrawnOnceOrTwiceBeforeTheRows) {
    parametros.Logomarca = Logomarca();
    DesenharPaginaLayout("DAV", {}, parametros);
    ASSERT_EQ(impressora.figuras.size(), 2u);
    EXPECT_EQ(impressora.figuras[0].x, 145);
    EXPECT_EQ(impressora.figuras[0].y, 190);
    EXPECT_EQ(impressora.figuras[1].y, 3700);
    EXPECT_EQ(impressora.figuras[1].tamanho, QSize(60, 20));

    parametros.MargemSupSegundaLogomarca = 0;
    DesenharPaginaLayout("DAV", {}, parametros);
    EXPECT_EQ(impressora.figuras.size(), 1u);
}

TEST_F(PaginaLayoutTest, AnUnreadableLogoIsLeftOutSilently) {
    // A missing file, a folder, an EMF file and a truncated JPEG are each skipped without a
    // figure, while the row is still drawn.
    for (const std::string& logomarca :
         {pasta.Caminho() + "falta.jpg", pasta.Caminho(), pasta.Escrever("logo.emf", "EMF"),
          pasta.Escrever("logo.jpg", "\xff\xd8\xff\xe0 truncated")}) {
        SCOPED_TRACE(logomarca);
        parametros.Logomarca = logomarca;
        DesenharPaginaLayout("DAV", {{"C00002", "A", 1, 1, "Arial", 9}}, parametros);
        EXPECT_TRUE(impressora.figuras.empty());
        EXPECT_EQ(impressora.textos.size(), 1u);
    }
    // Every one of the four calls still ends its page.
    EXPECT_EQ(impressora.terminados, 4);
}

}  // namespace
}  // namespace emitdav::driver

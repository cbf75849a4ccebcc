/*
 * Tests CarregarFigura, which loads a picture file into a QImage. The fixture fills a 48 x 32
 * model with one colour and encodes it with Qt in a chosen format. Each test writes those bytes
 * under a chosen name and checks either the loaded size and colour or the ErroImpressora thrown.
 * Which files load depends on their extension, and a JPEG whose header declares too many pixels is
 * refused.
 */
#include "driver/figura.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "driver/aplicacao_gui.h"
#include "driver/printing_surface.h"
#include "support/pasta_temporaria.h"

namespace emitdav::testes {
namespace {

class Figura : public ::testing::Test {
  protected:
    Figura() {
        GarantirAplicacaoGui();
        modelo.fill(QColor(200, 30, 40));
    }

    // The model picture written in `formato` (a format Qt writes).
    std::string Codificado(const char* formato) const {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Quality 95 keeps JPEG loss within the colour tolerances used below.
        modelo.save(&buffer, formato, 95);
        return bytes.toStdString();
    }

    PastaTemporaria pasta;
    QImage modelo{48, 32, QImage::Format_RGB32};
};

struct CasoLeitura {
    const char* arquivo;
    const char* formato;
};

// The extension is matched whatever its case.
const CasoLeitura kCasosLeitura[] = {
    {"logo.jpg", "jpg"},
    {"LOGO.JPEG", "jpg"},
    {"logo.bmp", "bmp"},
    {"Logo.Ico", "ico"},
    // The extension decides, not the content: this is a JPEG, read as one.
    {"logo.png.jpg", "jpg"},
};

TEST_F(Figura, LoadsJpegBmpAndIcoAtTheirOwnSize) {
    for (const CasoLeitura& caso : kCasosLeitura) {
        SCOPED_TRACE(caso.arquivo);
        const std::string caminho = pasta.Escrever(caso.arquivo, Codificado(caso.formato));
        const QImage figura = driver::CarregarFigura(caminho);
        EXPECT_EQ(figura.size(), modelo.size());
        const QColor cor = figura.pixelColor(10, 10);
        // JPEG is lossy, so each channel may drift by up to 6 from the model's colour.
        EXPECT_NEAR(cor.red(), 200, 6);
        EXPECT_NEAR(cor.green(), 30, 6);
        EXPECT_NEAR(cor.blue(), 40, 6);
    }
}

TEST_F(Figura, GreyJpegBecomesGrey) {
    modelo = modelo.convertToFormat(QImage::Format_Grayscale8);
    const QImage figura = driver::CarregarFigura(pasta.Escrever("cinza.jpg", Codificado("jpg")));
    EXPECT_EQ(figura.size(), modelo.size());
    // A grey JPEG must load with the same grey level within 4, rather than failing or shifting in
    // tone.
    EXPECT_NEAR(qGray(figura.pixel(5, 5)), qGray(modelo.pixel(5, 5)), 4);
}

TEST_F(Figura, UnreadableDamagedAndUnsupportedPicturesFail) {
    const std::string jpeg = Codificado("jpg");
    const std::string bmp = Codificado("bmp");
    const struct {
        const char* arquivo;
        std::string conteudo;
    } casos[] = {
        {"truncado.jpg", jpeg.substr(0, jpeg.size() / 2)},
        {"lixo.jpeg", "isto nao e uma figura"},
        {"vazio.jpg", ""},
        {"truncado.bmp", bmp.substr(0, 40)},
        {"bmp_de_verdade.ico", bmp},
        {"logo.emf", jpeg},
        {"logo.wmf", jpeg},
        {"logo.png", Codificado("png")},
        {"logo", jpeg},
    };
    // Every case fails: truncated, foreign or empty content, a BMP that its .ico name makes be
    // read as an icon, and valid JPEG bytes under .emf, .wmf, .png or no extension, which the name
    // alone rules out.
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.arquivo);
        const std::string caminho = pasta.Escrever(caso.arquivo, caso.conteudo);
        EXPECT_THROW(driver::CarregarFigura(caminho), driver::ErroImpressora);
    }
    EXPECT_THROW(driver::CarregarFigura(pasta.Caminho() + "ausente.jpg"), driver::ErroImpressora);
}

// A small file whose header claims a huge picture is refused from its header: decoding a JPEG
// that says 65500 x 65500 would take a minute and 12 GB.
TEST_F(Figura, PicturesThatDeclareMoreThanAPageCanShowAreRefusedBeforeDecoding) {
    static constexpr struct {
        const char* dimensoes;  // height and width as the start of frame holds them
        const char* tamanho;
    } kCasos[] = {
        {"\xFF\xDC\xFF\xDC", "65500 x 65500"},
        {"\x27\x10\x27\x11", "10001 x 10000"},  // just above 100 million
    };
    for (const auto& caso : kCasos) {
        SCOPED_TRACE(caso.tamanho);
        std::string jpeg = Codificado("jpg");
        // Qt's baseline JPEG holds its size in the FF C0 start-of-frame segment.
        const std::size_t quadro = jpeg.find("\xFF\xC0");
        ASSERT_NE(quadro, std::string::npos);
        // Skips the two marker bytes, the two-byte segment length and the one-byte sample
        // precision, landing on the height.
        jpeg.replace(quadro + 5, 4, caso.dimensoes);
        const std::string caminho = pasta.Escrever("gigante.jpg", jpeg);
        try {
            driver::CarregarFigura(caminho);
            ADD_FAILURE() << "the picture was loaded";
        } catch (const driver::ErroImpressora& erro) {
            // The error names the file and the declared size, which are checked before any
            // decoding.
            EXPECT_EQ(std::string(erro.what()), "Picture '" + caminho + "' declares " +
                                                    caso.tamanho +
                                                    " pixels, more than a page can show");
        }
    }
}

}  // namespace
}  // namespace emitdav::testes

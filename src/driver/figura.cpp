/*
 * Loads a picture file for printing. The upper-cased extension picks the decoder, and the file is
 * read whole into memory. JPEG goes to the libjpeg decoder, while BMP and ICO go to Qt's reader
 * over an in-memory buffer. Each failure surfaces as ErroImpressora naming the path.
 */
#include "driver/figura.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "data/texto.h"
#include "data/windows1252.h"
#include "driver/platform/jpeg_libjpeg.h"
#include "driver/printing_surface.h"

namespace emitdav::driver {
namespace {

std::string Extensao(const std::string& caminho) {
    // The last dot or slash decides: "logo.bmp" gives BMP, while "dir.x/logo" stops at the slash
    // and, like a name with no dot, has no extension.
    const std::size_t ponto = caminho.find_last_of("./");
    if (ponto == std::string::npos || caminho[ponto] != '.') {
        return {};
    }
    return data::MaiusculasAZ(caminho.substr(ponto + 1));
}

QImage LerComQt(const std::string& conteudo, const char* formato, const std::string& caminho) {
    QByteArray bytes = QByteArray::fromStdString(conteudo);
    QBuffer buffer(&bytes);
    // Qt refuses by itself a picture that would need more than its allocation limit (256 MB).
    QImageReader leitor(&buffer, formato);
    QImage imagem = leitor.read();
    if (imagem.isNull()) {
        throw ErroImpressora("Cannot read picture '" + data::Cp1252ToUtf8(caminho) +
                             "': " + leitor.errorString().toStdString());
    }
    return imagem;
}

}  // namespace

void VerificarTamanhoFigura(std::uint64_t largura, std::uint64_t altura,
                            const std::string& caminho) {
    // For example 20000 x 6000 gives 120,000,000, above the 100,000,000 limit, so it is refused.
    if (largura * altura > kMaximoPixelsFigura) {
        throw ErroImpressora("Picture '" + data::Cp1252ToUtf8(caminho) + "' declares " +
                             std::to_string(largura) + " x " + std::to_string(altura) +
                             " pixels, more than a page can show");
    }
}

QImage CarregarFigura(const std::string& caminho) {
    const std::string extensao = Extensao(caminho);
    if (extensao != "JPG" && extensao != "JPEG" && extensao != "BMP" && extensao != "ICO") {
        throw ErroImpressora("Unsupported picture format: '" + data::Cp1252ToUtf8(caminho) + "'");
    }
    std::string conteudo;
    try {
        conteudo = data::LerArquivo(caminho);
    } catch (const std::exception& erro) {
        throw ErroImpressora(erro.what());
    }
    if (extensao == "JPG" || extensao == "JPEG") {
        return DecodificarJpeg(conteudo, caminho);
    }
    // The extension is already known to be BMP or ICO here, so only those two Qt formats are
    // named.
    return LerComQt(conteudo, extensao == "BMP" ? "bmp" : "ico", caminho);
}

}  // namespace emitdav::driver

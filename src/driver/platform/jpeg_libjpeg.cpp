#include "driver/platform/jpeg_libjpeg.h"

// clang-format off
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <memory>
#include <vector>

#include "data/windows1252.h"
#include "driver/figura.h"
#include "driver/printing_surface.h"

namespace emitdav::driver {
namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. It jumps back to
// the decoder, which holds everything it needs on the heap so that nothing is lost by the jump.
struct Decodificacao {
    jpeg_decompress_struct jpeg{};
    jpeg_error_mgr erros{};
    std::jmp_buf retorno;
    char mensagem[JMSG_LENGTH_MAX] = {};
    std::vector<unsigned char> pixels;
    ~Decodificacao() { jpeg_destroy_decompress(&jpeg); }
};

void SairComErro(j_common_ptr jpeg) {
    auto* decodificacao = reinterpret_cast<Decodificacao*>(jpeg->client_data);
    jpeg->err->format_message(jpeg, decodificacao->mensagem);
    std::longjmp(decodificacao->retorno, 1);
}

// Damaged data that libjpeg would paper over (a file that ends early is filled with grey) is an
// error here: a logo is printed whole or not at all.
void AvisoComoErro(j_common_ptr jpeg, int nivel) {
    if (nivel < 0) {
        SairComErro(jpeg);
    }
}

// Adobe writes CMYK JPEGs with inverted values, which is what practically every CMYK JPEG is.
QRgb RgbDeCmyk(const unsigned char* cmyk, bool invertido) {
    int c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!invertido) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    return qRgb(c * k / 255, m * k / 255, y * k / 255);
}

}  // namespace

QImage DecodificarJpeg(const std::string& conteudo, const std::string& caminho) {
    auto decodificacao = std::make_unique<Decodificacao>();
    Decodificacao& d = *decodificacao;
    d.jpeg.err = jpeg_std_error(&d.erros);
    d.erros.error_exit = SairComErro;
    d.erros.emit_message = AvisoComoErro;
    d.jpeg.client_data = &d;
    if (setjmp(d.retorno) != 0) {
        throw ErroImpressora("Cannot read picture '" + data::Cp1252ToUtf8(caminho) +
                             "': " + d.mensagem);
    }
    jpeg_create_decompress(&d.jpeg);
    jpeg_mem_src(&d.jpeg, reinterpret_cast<const unsigned char*>(conteudo.data()), conteudo.size());
    jpeg_read_header(&d.jpeg, TRUE);
    VerificarTamanhoFigura(d.jpeg.image_width, d.jpeg.image_height, caminho);
    const bool cmyk = d.jpeg.jpeg_color_space == JCS_CMYK || d.jpeg.jpeg_color_space == JCS_YCCK;
    d.jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&d.jpeg);
    const std::size_t linha = std::size_t(d.jpeg.output_width) * d.jpeg.output_components;
    d.pixels.resize(linha * d.jpeg.output_height);
    while (d.jpeg.output_scanline < d.jpeg.output_height) {
        JSAMPROW destino = d.pixels.data() + linha * d.jpeg.output_scanline;
        jpeg_read_scanlines(&d.jpeg, &destino, 1);
    }
    jpeg_finish_decompress(&d.jpeg);

    QImage imagem(int(d.jpeg.output_width), int(d.jpeg.output_height), QImage::Format_RGB32);
    if (imagem.isNull()) {
        throw ErroImpressora("Picture '" + data::Cp1252ToUtf8(caminho) + "' is too large");
    }
    for (int y = 0; y < imagem.height(); ++y) {
        const unsigned char* origem = d.pixels.data() + linha * y;
        auto* destino = reinterpret_cast<QRgb*>(imagem.scanLine(y));
        for (int x = 0; x < imagem.width(); ++x) {
            destino[x] = cmyk ? RgbDeCmyk(origem + 4 * x, d.jpeg.saw_Adobe_marker)
                              : qRgb(origem[3 * x], origem[3 * x + 1], origem[3 * x + 2]);
        }
    }
    return imagem;
}

}  // namespace emitdav::driver

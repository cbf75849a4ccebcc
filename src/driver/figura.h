#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace emitdav::driver {

// Loads a picture for the printing surface, its format chosen by the file name's extension in
// any letter case: "jpg" and "jpeg" (JPEG), "bmp", "ico". Throws ErroImpressora for a file that
// cannot be read, that is damaged or truncated, or whose format is not one of these (the Windows
// metafiles "emf" and "wmf" included), or that is too large.
// A picture that declares more pixels than this is refused before it is decoded: no page shows
// that much (an A4 page at 600 dpi has 35 million dots), and a small forged file could otherwise
// ask for gigabytes of memory and a minute of decoding.
QImage CarregarFigura(const std::string& caminho);

inline constexpr std::uint64_t kMaximoPixelsFigura = 100'000'000;

// Throws ErroImpressora, naming the path, when a picture of `largura` by `altura` pixels is
// more than kMaximoPixelsFigura.
void VerificarTamanhoFigura(std::uint64_t largura, std::uint64_t altura,
                            const std::string& caminho);

}  // namespace emitdav::driver

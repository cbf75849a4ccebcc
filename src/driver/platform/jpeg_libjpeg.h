#pragma once

#include <QImage>
#include <string>

namespace emitdav::driver {

// Decodes the JPEG file content `conteudo` (grey, colour or CMYK) read from `caminho`. Throws
// ErroImpressora, naming the path, for data that is not JPEG, is damaged or ends early.
QImage DecodificarJpeg(const std::string& conteudo, const std::string& caminho);

}  // namespace emitdav::driver

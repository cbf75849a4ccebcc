#pragma once

#include <QImage>
#include <string>

namespace emitdav::driver {

// Loads a picture for the printing surface, its format chosen by the file name's extension in
// any letter case: "jpg" and "jpeg" (JPEG), "bmp", "ico". Throws ErroImpressora for a file that
// cannot be read, that is damaged or truncated, or whose format is not one of these (the Windows
// metafiles "emf" and "wmf" included).
QImage CarregarFigura(const std::string& caminho);

}  // namespace emitdav::driver

#pragma once

#include <memory>
#include <string>

#include "driver/printing_surface.h"

namespace emitdav::driver {

// Folder printers, for the demo and for tests without a print server: each subfolder of `pasta`
// is an installed printer (in name order), the file "default" in `pasta` holds the default
// printer's name, the file "dpi" in a printer's folder its resolution ("600", or "600x300" for
// horizontal by vertical; 600 when there is no such file), and each document becomes the next
// numbered PDF ("0001.pdf", "0002.pdf", ...) in its printer's folder. Pages are A4.
std::unique_ptr<PrintingSurface> CriarImpressorasPasta(const std::string& pasta);

}  // namespace emitdav::driver

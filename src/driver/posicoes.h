#pragma once

#include <cstdint>

namespace emitdav::driver {

// Device pixels of one layout unit (about a quarter of a millimetre) at `dpi` dots per inch:
// dpi / 25.4 / 4, rounded halves to even. 600 dpi gives 6, 203 gives 2, below 51 gives 0.
std::int32_t PixelsPorUnidadeLayout(std::int32_t dpi);

// Left margin of the text model in device pixels: about one millimetre (dpi / 25.4, rounded).
std::int32_t MargemEsquerdaTexto(std::int32_t dpi);

// Height of line `linha` (counted from 1 over all copies) of copy `copia` in the text model:
// copia × distanciaCopias + entrelinha × (5 × linha + 10), in device pixels.
std::int64_t AlturaLinhaTexto(std::int32_t copia, std::int32_t linha, std::int32_t entrelinha,
                              std::int32_t distanciaCopias);

}  // namespace emitdav::driver

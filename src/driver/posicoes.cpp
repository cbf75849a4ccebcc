/*
 * Turns a dots-per-inch figure into device-pixel measures, rounding halves to even, and stacks
 * text lines one after another within each copy.
 */
#include "driver/posicoes.h"

#include "data/numeros.h"

namespace emitdav::driver {

std::int32_t PixelsPorUnidadeLayout(std::int32_t dpi) {
    return static_cast<std::int32_t>(data::ArredondarMeioPar(dpi / 25.4 / 4));
}

std::int32_t MargemEsquerdaTexto(std::int32_t dpi) {
    return static_cast<std::int32_t>(data::ArredondarMeioPar(dpi / 25.4));
}

std::int64_t AlturaLinhaTexto(std::int32_t copia, std::int32_t linha, std::int32_t entrelinha,
                              std::int32_t distanciaCopias) {
    // Sums are 64-bit so that large copies cannot overflow; for example, copia 1, linha 2,
    // entrelinha 10 and distanciaCopias 500 give 500 + 10 × 20 = 700.
    return std::int64_t{copia} * distanciaCopias +
           std::int64_t{entrelinha} * (5 * std::int64_t{linha} + 10);
}

}  // namespace emitdav::driver

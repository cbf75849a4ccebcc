#pragma once

#include <cstdint>
#include <string_view>

namespace emitdav::data {

// Integer syntax of the settings: optional leading blanks, an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x" or "0x" (x in either case), and nothing after the digits.
// Decimal values must fit 32 bits; hexadecimal ones may use all 32 bits and wrap to negative.
// Throws ErroConversao "'<text>' is not a valid integer value".
std::int32_t ConverterInteiro(std::string_view texto);

// Decimal number written with `separadorDecimal`: leading and trailing blanks, an optional sign,
// digits with at most one separator, an optional exponent. Throws ErroConversao
// "'<text>' is not a valid floating point value".
double ConverterNumeroReal(std::string_view texto, char separadorDecimal);

// Rounds to the nearest integer, halves to even (2.5 gives 2, 3.5 gives 4), as every computed
// coordinate of the driver is rounded. A value beyond the 64-bit range (a huge coefficient in
// TORVANEX.INI) gives the nearest limit, and NaN gives 0: converting those would be undefined.
std::int64_t ArredondarMeioPar(double valor);

// The decimal separator of the C library's current locale, which the program takes from the
// environment at start-up.
char SeparadorDecimalSistema();

}  // namespace emitdav::data

/*
 * Parses the settings' integer and decimal texts into int32 and double, and rounds doubles to
 * int64 with halves to even. Each parse failure throws ErroConversao quoting the whole input,
 * passed through Cp1252ParaMensagem. ConverterNumeroReal checks the syntax against a separator the
 * caller chooses, then rebuilds a '.' form for std::from_chars, so its result never depends on the
 * locale. SeparadorDecimalSistema reads the locale separately, for callers to pass in.
 */
#include "data/numeros.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "data/erros.h"
#include "data/windows1252.h"

namespace emitdav::data {
namespace {

bool EhDigito(char c) {
    return c >= '0' && c <= '9';
}

// Gives 0 to 15 for a hex digit in either case, or -1 for any other character, which the caller
// treats as a syntax failure.
int ValorHexadecimal(char c) {
    if (EhDigito(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Both failure helpers quote the whole input, blanks included, not just the character that failed.
[[noreturn]] void FalhaInteiro(std::string_view texto) {
    throw ErroConversao("'" + Cp1252ParaMensagem(texto) + "' is not a valid integer value");
}

[[noreturn]] void FalhaReal(std::string_view texto) {
    throw ErroConversao("'" + Cp1252ParaMensagem(texto) + "' is not a valid floating point value");
}

}  // namespace

std::int32_t ConverterInteiro(std::string_view texto) {
    std::size_t i = 0;
    // Only leading blanks are skipped: a trailing blank reaches the digit loop and fails, so "12 "
    // is rejected.
    while (i < texto.size() && texto[i] == ' ') {
        ++i;
    }
    bool negativo = false;
    if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) {
        negativo = texto[i] == '-';
        ++i;
    }
    unsigned base = 10;
    // A sign may come before the prefix, so "-$FF" is read as negative hex with valor 255.
    if (i < texto.size() && (texto[i] == '$' || texto[i] == 'x' || texto[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < texto.size() && texto[i] == '0' &&
               (texto[i + 1] == 'x' || texto[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty or all-blank text, or a sign or prefix with no digits after it ("-", "$", "0x"),
    // fails here.
    if (i == texto.size()) {
        FalhaInteiro(texto);
    }
    // Checked after every digit, so valor stays at most limite * 16 + 15 and the uint64 never
    // overflows. A negative decimal may reach one past the positive limit: "-2147483648" passes
    // with valor 0x80000000.
    const std::uint64_t limite = base == 16 ? 0xFFFFFFFFu : negativo ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t valor = 0;
    for (; i < texto.size(); ++i) {
        const int digito =
            base == 16 ? ValorHexadecimal(texto[i]) : (EhDigito(texto[i]) ? texto[i] - '0' : -1);
        if (digito < 0) {
            FalhaInteiro(texto);
        }
        valor = valor * base + static_cast<unsigned>(digito);
        if (valor > limite) {
            FalhaInteiro(texto);
        }
    }
    // Negation is modulo 2^64 and only the low 32 bits are kept. So "-1" gives 0xFFFFFFFF, which
    // is -1, and "-$FFFFFFFF" gives 0xFFFFFFFF00000001, which is 1.
    const auto bits = static_cast<std::uint32_t>(negativo ? 0 - valor : valor);
    return static_cast<std::int32_t>(bits);
}

double ConverterNumeroReal(std::string_view texto, char separadorDecimal) {
    // Blanks are dropped on both sides here, unlike ConverterInteiro. Empty or all-blank input
    // fails at once.
    std::size_t inicio = texto.find_first_not_of(' ');
    std::size_t fim = texto.find_last_not_of(' ');
    if (inicio == std::string_view::npos) {
        FalhaReal(texto);
    }
    std::string_view numero = texto.substr(inicio, fim - inicio + 1);

    // Check the syntax with the given separator, then hand from_chars its '.' form: from_chars
    // never looks at the locale.
    std::string normalizado;
    std::size_t i = 0;
    // A '+' is dropped and a '-' kept, because from_chars rejects a leading '+'.
    if (i < numero.size() && (numero[i] == '+' || numero[i] == '-')) {
        if (numero[i] == '-') {
            normalizado += '-';
        }
        ++i;
    }
    bool temDigito = false;
    bool temSeparador = false;
    // Copies digits and at most one separator, written as '.'. The separator may lead or trail:
    // with ',' the text "1," becomes "1." and ",5" becomes ".5". A second separator, or a '.' when
    // the separator is ',', stops the loop and then fails the end check.
    for (; i < numero.size(); ++i) {
        const char c = numero[i];
        if (EhDigito(c)) {
            temDigito = true;
            normalizado += c;
        } else if (c == separadorDecimal && !temSeparador) {
            temSeparador = true;
            normalizado += '.';
        } else {
            break;
        }
    }
    if (!temDigito) {
        FalhaReal(texto);
    }
    // The exponent letter needs at least one digit after its optional sign, so "1e" and "1e+"
    // fail.
    if (i < numero.size() && (numero[i] == 'e' || numero[i] == 'E')) {
        normalizado += 'e';
        ++i;
        if (i < numero.size() && (numero[i] == '+' || numero[i] == '-')) {
            normalizado += numero[i++];
        }
        const std::size_t inicioExpoente = i;
        for (; i < numero.size() && EhDigito(numero[i]); ++i) {
            normalizado += numero[i];
        }
        if (i == inicioExpoente) {
            FalhaReal(texto);
        }
    }
    if (i != numero.size()) {
        FalhaReal(texto);
    }
    // from_chars reports result_out_of_range for a text like "1e400", so that fails instead of
    // giving infinity.
    double valor = 0.0;
    const auto [fimLido, erro] =
        std::from_chars(normalizado.data(), normalizado.data() + normalizado.size(), valor);
    if (erro != std::errc{} || fimLido != normalizado.data() + normalizado.size()) {
        FalhaReal(texto);
    }
    return valor;
}

std::int64_t ArredondarMeioPar(double valor) {
    // nearbyint follows the current rounding mode, which is to-nearest-even unless someone
    // changed it; llrint would too, but says nothing of halves in its name.
    const double arredondado = std::nearbyint(valor);
    // 2^63 is just past the int64 maximum, hence >= above; -2^63 is the minimum itself and
    // converts exactly, hence < below.
    constexpr double kLimite = 9223372036854775808.0;  // 2^63, exactly representable
    // An infinity is not NaN, so it reaches the range checks below and gives the limit of its
    // sign.
    if (std::isnan(arredondado)) {
        return 0;
    }
    if (arredondado >= kLimite) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (arredondado < -kLimite) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(arredondado);
}

char SeparadorDecimalSistema() {
    // Returns only the first byte of the locale's decimal_point string, and '.' when that string
    // is null or empty.
    const std::lconv* convencoes = std::localeconv();
    return convencoes && convencoes->decimal_point && convencoes->decimal_point[0] != '\0'
               ? convencoes->decimal_point[0]
               : '.';
}

}  // namespace emitdav::data

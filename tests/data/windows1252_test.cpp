#include "data/windows1252.h"

#include <gtest/gtest.h>

namespace emitdav::data {
namespace {

TEST(Windows1252, ConvertsEveryByteRange) {
    struct Caso {
        const char* bytes;
        const char* utf8;
    };
    static constexpr Caso kCasos[] = {
        {"Usu\xe1rio", "Usuário"},
        {"\x80 \x8a \x9f", "€ Š Ÿ"},       // the 0x80-0x9F block is not Latin-1
        {"\x81\x8d", "\xc2\x81\xc2\x8d"},  // holes keep their C1 code
        {"\xe7\xe3o", "ção"},
        {"", ""},
    };
    for (const Caso& caso : kCasos) {
        SCOPED_TRACE(caso.utf8);
        EXPECT_EQ(Cp1252ToUtf8(caso.bytes), caso.utf8);
        EXPECT_EQ(Utf8ToCp1252(caso.utf8), caso.bytes);
    }
}

TEST(Windows1252, TextOutsideTheCharacterSet) {
    EXPECT_EQ(Utf8ToCp1252("Ω ✓"), "? ?");
    // Bytes that are not UTF-8 are taken as Windows-1252 already.
    EXPECT_EQ(Utf8ToCp1252("\xe1\xff"), "\xe1\xff");
    EXPECT_EQ(Utf8ToCp1252("\xc0\xaf"), "\xc0\xaf");  // overlong form
}

}  // namespace
}  // namespace emitdav::data

/*
 * Checks how TempoLimiteBancos turns the text of a setting into a database time limit in seconds.
 * No text or empty text gives 30 and a plain decimal from 1 to 3600 is taken as is. Anything else
 * throws SqlError quoting the value.
 */
#include <gtest/gtest.h>

#include "data/data_module.h"

namespace emitdav::testes {
namespace {

TEST(TempoLimiteBancos, ThirtySecondsUnlessAWholeNumberFrom1To3600IsSet) {
    EXPECT_EQ(data::TempoLimiteBancos(nullptr), 30);
    EXPECT_EQ(data::TempoLimiteBancos(""), 30);
    static constexpr struct {
        const char* valor;
        int segundos;
    } kValidos[] = {{"1", 1}, {"3", 3}, {"0600", 600}, {"3600", 3600}};
    for (const auto& caso : kValidos) {
        SCOPED_TRACE(caso.valor);
        EXPECT_EQ(data::TempoLimiteBancos(caso.valor), caso.segundos);
    }
    // None of these is taken as "no limit" or as some other number.
    static constexpr const char* kInvalidos[] = {"0", "3601", "99999", "-5", " 5", "5s", "abc"};
    for (const char* valor : kInvalidos) {
        SCOPED_TRACE(valor);
        try {
            data::TempoLimiteBancos(valor);
            ADD_FAILURE() << "accepted";
        } catch (const data::SqlError& erro) {
            // The message repeats the raw text between quotes, so a leading space or a suffix
            // stays visible to the user.
            EXPECT_EQ(std::string(erro.what()),
                      std::string("EMITDAV_DB_TIMEOUT must be a whole number of seconds from 1 to "
                                  "3600, not '") +
                          valor + "'");
        }
    }
}

}  // namespace
}  // namespace emitdav::testes

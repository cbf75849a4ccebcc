// libFuzzer target for reading DNS answers: no crash and no read outside the datagram for any
// bytes a server sends (built with AddressSanitizer by scripts/fuzz.sh dns_answer_fuzz). The
// first byte picks the question the answer is checked against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reporter/outputs/mail/dns_message.h"
#include "reporter/outputs/mail/mx_resolver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rudevudid::delivery;
    if (size == 0) {
        return 0;
    }
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    const uint16_t id = answer.size() >= 2 ? static_cast<uint16_t>(data[1] << 8 | data[2]) : 0;
    const std::string query = BuildDnsQuery(id, data[0] % 2 == 0 ? "mail.test" : "mx.mail.test",
                                            data[0] % 2 == 0 ? kDnsTypeMx : kDnsTypeA);
    (void)IsAnswerTo(answer, query);
    (void)ReadAddressAnswer(answer);
    (void)ReadMxReply(answer);
    std::size_t position = data[0] % 16;
    (void)ReadDnsName(answer, position);
    return 0;
}

// libFuzzer target for reading tracker pages and addresses: no crash and no read outside the
// text for any page (built with AddressSanitizer by scripts/fuzz.sh tracker_page_fuzz).
// The first byte splits the input into the name looked for and the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "reporter/outputs/web/page_scraping.h"
#include "reporter/outputs/web/url_parts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rudevudid::delivery;
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = std::min<std::size_t>(data[0] % 16, input.size());
    const std::string_view name = input.substr(0, split);
    const std::string_view page = input.substr(split);
    (void)InputValue(page, name);
    (void)TextAreaValue(page, name);
    (void)SelectedValue(page, name);
    (void)OptionValueByText(page, name, name);
    (void)ValueAfterMarker(page, name.empty() ? "id=" : name, 2);
    (void)DecodeEntities(page);
    (void)BumpCounter(page);
    if (const auto parts = SplitUrl(page)) {
        (void)SplitUrl(ComposeUrl(parts->host, parts->user, parts->password, parts->port));
    }
    return 0;
}

/*
 * Looks up a built-in report text by index in the default table, giving empty text outside its
 * range.
 */
#include "reporter/handling/report/report_texts.h"

#include "reporter/config/options/default_texts.h"

namespace rudevudid::capture {

std::string DefaultReportText(int index) {
    if (index < 0 || index >= kCustomTextCount) {
        return {};
    }
    return std::string(DefaultCustomTexts()[static_cast<std::size_t>(index)]);
}

}  // namespace rudevudid::capture

#pragma once

#include <functional>
#include <string>

namespace rudevudid::capture {

// The reporter's texts by number: every caption of the report comes from here, so that a
// program's own texts change the captions but never the layout. The options' text table is
// plugged in here; DefaultReportText gives the built-in English texts.
using ReportTexts = std::function<std::string(int index)>;

// The built-in English text `index` among those the report uses; empty for any other index.
std::string DefaultReportText(int index);

}  // namespace rudevudid::capture

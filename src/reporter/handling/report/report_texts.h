#pragma once

#include <functional>
#include <string>

namespace rudevudid::capture {

// The reporter's texts by number: every caption of the report comes from here, so that a
// program's own texts change the captions but never the layout. The handling of an exception
// plugs in the options' GetText; DefaultReportText gives the built-in texts.
using ReportTexts = std::function<std::string(int index)>;

// The built-in text `index` of CustomTexts; empty outside 0 to 157.
std::string DefaultReportText(int index);

}  // namespace rudevudid::capture

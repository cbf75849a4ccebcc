#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

class TRurudoModuleOptions;

// The options as text lines "Name=value", one per stored option in declaration order, for the
// people who ship programs with the reporter (the rdopts tool):
// - numbers, sets and flag sets in decimal, booleans 0 or 1;
// - texts as they are, with CR, LF and backslash written \r, \n and \\;
// - each text of CustomTexts as "CustomTexts[i]=text";
// - each filter as "ExceptionFilters[i]=" and its seven fields (FilterActive, FilterClassName,
//   FilterMessage, FilterScope, FilterDialog, FilterHandling, FilterAction) joined by ",", a
//   comma inside the two texts written \, .
// ReporterActive is not stored and has no line.
std::vector<std::string> OptionsToLines(const TRurudoModuleOptions& options);

// Applies one line of that form. Besides the forms above, "ExceptionFilters[i]=" with i equal to
// the number of filters appends one, with an empty value deletes filter i, and
// "ExceptionFilters=" removes every filter. Throws EConvertError with a message naming the
// problem: EUnknownOptionName for an unknown name or an index out of range, EConvertError itself
// for a value that does not fit the option (which then keeps its value).
void ApplyOptionLine(TRurudoModuleOptions& options, std::string_view line);

// The value of the line `name` ("SmtpPort", "CustomTexts[3]", "ExceptionFilters[0]") in the form
// above. Throws EUnknownOptionName for a name that has no line.
std::string OptionLineValue(const TRurudoModuleOptions& options, std::string_view name);

// The names of the stored options in declaration order (CustomTexts and ExceptionFilters
// included, without index).
std::vector<std::string> StoredOptionNames();

// Text escapes of the line form; UnescapeOptionText throws EConvertError for a backslash that
// starts no known escape. `inFilter` also escapes and accepts "\,".
std::string EscapeOptionText(std::string_view text, bool inFilter = false);
std::string UnescapeOptionText(std::string_view text, bool inFilter = false);

}  // namespace rudevudid::capture

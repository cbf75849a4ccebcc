/*
 * Converts the module options to and from "Name=value" text lines. OptionsToLines walks the head
 * option list, the filters, the custom texts and the tail option list to build the lines.
 * ApplyOptionLine parses one line and routes it by name to a setter, the text table or the filter
 * list. OptionLineValue reads one line back by rebuilding every line. Values pass through Format
 * and Parse, and filter fields are split at unescaped commas, so the escaping and the splitting
 * must stay in step.
 */
#include "reporter/config/options/option_lines.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "reporter/config/options/errors.h"
#include "reporter/config/options/module_options.h"

namespace rudevudid::capture {
namespace {

// Both names are used as line prefixes with an [index] suffix and as entries of StoredOptionNames.
constexpr std::string_view kTextsName = "CustomTexts";
constexpr std::string_view kFiltersName = "ExceptionFilters";

std::string Format(const std::string& value) {
    return EscapeOptionText(value);
}
std::string Format(bool value) {
    return value ? "1" : "0";
}
// Excludes bool so that flags go to Format(bool) as 0 or 1; small types such as uint8_t go through
// std::to_string as numbers, not characters.
template <typename T>
std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, std::string> Format(T value) {
    return std::to_string(value);
}

[[noreturn]] void BadValue(std::string_view name, std::string_view value, std::string_view why) {
    throw EConvertError("Bad value \"" + std::string(value) + "\" for " + std::string(name) + ": " +
                        std::string(why) + ".");
}

template <typename T>
T ParseInteger(std::string_view name, std::string_view text) {
    using Wide = std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>;
    // The text is read into a 64-bit type of the same signedness first, so an out-of-range number
    // is still parsed and reported with its bounds instead of failing inside from_chars.
    Wide wide{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), wide);
    // Rejects empty text, a parse error and trailing characters: "12x" stops at x and fails here;
    // from_chars also takes no leading '+' or spaces.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        BadValue(name, text, "a whole number in decimal is expected");
    }
    // Example: uint8_t with "300" reads 300 into uint64_t, which exceeds 255, so the message names
    // 0 and 255.
    if (wide < static_cast<Wide>(std::numeric_limits<T>::min()) ||
        wide > static_cast<Wide>(std::numeric_limits<T>::max())) {
        BadValue(name, text,
                 "the number must lie between " + std::to_string(std::numeric_limits<T>::min()) +
                     " and " + std::to_string(std::numeric_limits<T>::max()));
    }
    return static_cast<T>(wide);
}

template <typename T>
T Parse(std::string_view name, std::string_view text) {
    // The parser is chosen at compile time from the option's type.
    if constexpr (std::is_same_v<T, std::string>) {
        try {
            return UnescapeOptionText(text);
        } catch (const EConvertError& error) {
            // Rewraps the unescape error so the message also names the option and the raw value.
            BadValue(name, text, error.what());
        }
    } else if constexpr (std::is_same_v<T, bool>) {
        // Only the exact texts 0 and 1 are accepted; true, yes or 01 are rejected.
        if (text != "0" && text != "1") {
            BadValue(name, text, "0 or 1 is expected");
        }
        return text == "1";
    } else {
        return ParseInteger<T>(name, text);
    }
}

uint64_t ParseGeneralItems(std::string_view name, std::string_view text) {
    const uint64_t items = ParseInteger<uint64_t>(name, text);
    // GeneralItems is bounded by kAllGeneralItems rather than by the width of uint64_t.
    if (items > kAllGeneralItems) {
        BadValue(name, text, "the set has 48 items, so the number is at most 281474976710655");
    }
    return items;
}

// Splits at commas that are not escaped, keeping the escapes for UnescapeOptionText.
std::vector<std::string_view> SplitFilterFields(std::string_view value) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\') {
            // Skips the escaped character so \, stays inside a field; a backslash at the very end
            // just ends the loop, and UnescapeOptionText rejects it later.
            ++i;
        } else if (value[i] == ',') {
            fields.push_back(value.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last field is always pushed, so an empty value yields one empty field and n separating
    // commas yield n+1 fields: "1,a\,b,m,0,1,2,3" gives seven, the second being a\,b.
    fields.push_back(value.substr(start));
    return fields;
}

TRurudoExceptionFilter ParseFilter(std::string_view name, std::string_view value) {
    const std::vector<std::string_view> fields = SplitFilterFields(value);
    // Checking the count before touching any field keeps a short line from indexing past the
    // vector.
    if (fields.size() != 7) {
        BadValue(name, value,
                 "seven fields joined by \",\" are expected (active, class name, message, scope, "
                 "dialog, handling, action)");
    }
    TRurudoExceptionFilter filter;
    filter.FilterActive = Parse<bool>(name, fields[0]);
    // The two text fields are unescaped with inFilter so \, becomes a comma; their error is
    // rewrapped with the whole value.
    try {
        filter.FilterClassName = UnescapeOptionText(fields[1], true);
        filter.FilterMessage = UnescapeOptionText(fields[2], true);
    } catch (const EConvertError& error) {
        BadValue(name, value, error.what());
    }
    // Each numeric field must fit uint8_t, 0 to 255.
    filter.FilterScope = Parse<uint8_t>(name, fields[3]);
    filter.FilterDialog = Parse<uint8_t>(name, fields[4]);
    filter.FilterHandling = Parse<uint8_t>(name, fields[5]);
    filter.FilterAction = Parse<uint8_t>(name, fields[6]);
    return filter;
}

// Inverse of ParseFilter: the texts are escaped with inFilter so their commas cannot split the
// field list when the line is read back.
std::string FormatFilter(const TRurudoExceptionFilter& filter) {
    std::string text = Format(filter.FilterActive);
    text += ',' + EscapeOptionText(filter.FilterClassName, true);
    text += ',' + EscapeOptionText(filter.FilterMessage, true);
    text += ',' + Format(filter.FilterScope);
    text += ',' + Format(filter.FilterDialog);
    text += ',' + Format(filter.FilterHandling);
    text += ',' + Format(filter.FilterAction);
    return text;
}

// "Name[index]" → index; throws for anything else after the name.
std::size_t ParseIndex(std::string_view key, std::string_view name) {
    // Callers have already matched the prefix, so rest is whatever follows the name, e.g. "[12]"
    // for CustomTexts[12].
    const std::string_view rest = key.substr(name.size());
    // Requiring at least three characters rules out "[]" and a bare name; "CustomTextsX" also
    // fails here.
    if (rest.size() < 3 || rest.front() != '[' || rest.back() != ']') {
        throw EUnknownOptionName("Bad option name \"" + std::string(key) +
                                 "\": " + std::string(name) + "[index] is expected.");
    }
    const std::string_view digits = rest.substr(1, rest.size() - 2);
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Rejects signs, spaces and trailing text; from_chars into size_t also fails on overflow.
    if (error != std::errc() || end != digits.data() + digits.size()) {
        throw EUnknownOptionName("Bad option name \"" + std::string(key) +
                                 "\": the index must be a whole number.");
    }
    return index;
}

}  // namespace

std::string EscapeOptionText(std::string_view text, bool inFilter) {
    std::string out;
    // Escaping only lengthens the text, so the input size is a lower bound for the output.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case ',':
                // Commas are escaped only inside filters, where they separate fields; elsewhere
                // the value runs to the end of the line.
                out += inFilter ? "\\," : ",";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string UnescapeOptionText(std::string_view text, bool inFilter) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Without this check, a lone trailing backslash would read past the end.
        if (i + 1 == text.size()) {
            throw EConvertError("a backslash ends the text (write \\\\ for one backslash)");
        }
        const char next = text[++i];
        if (next == 'r') {
            out += '\r';
        } else if (next == 'n') {
            out += '\n';
        } else if (next == '\\') {
            out += '\\';
        } else if (next == ',' && inFilter) {
            out += ',';
        } else {
            throw EConvertError(std::string("unknown escape \\") + next +
                                " (known: \\r, \\n, \\\\" + (inFilter ? ", \\," : "") + ")");
        }
    }
    return out;
}

std::vector<std::string> OptionsToLines(const TRurudoModuleOptions& options) {
    std::vector<std::string> lines;
// Each option in the macro lists becomes Name=formatted getter value; the Setter argument is not
// used here.
#define RUDEVUDID_OPTION_LINE(Name, Type, Setter) \
    lines.push_back(#Name "=" + Format(options.Name()));
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_OPTION_LINE)
    const auto& filters = options.ExceptionFilters();
    // Filters and texts sit between the head and tail lists, the same place StoredOptionNames
    // gives them.
    for (std::size_t i = 0; i < filters.Count(); ++i) {
        lines.push_back(std::string(kFiltersName) + "[" + std::to_string(i) +
                        "]=" + FormatFilter(filters.Item(i)));
    }
    // Every text gets a line, numbered 0 to kCustomTextCount-1, even when it is empty.
    for (int i = 0; i < kCustomTextCount; ++i) {
        lines.push_back(std::string(kTextsName) + "[" + std::to_string(i) +
                        "]=" + EscapeOptionText(options.CustomText(i)));
    }
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_OPTION_LINE)
#undef RUDEVUDID_OPTION_LINE
    return lines;
}

std::vector<std::string> StoredOptionNames() {
    std::vector<std::string> names;
#define RUDEVUDID_OPTION_NAME(Name, Type, Setter) names.push_back(#Name);
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_OPTION_NAME)
    names.push_back(std::string(kFiltersName));
    names.push_back(std::string(kTextsName));
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_OPTION_NAME)
#undef RUDEVUDID_OPTION_NAME
    return names;
}

void ApplyOptionLine(TRurudoModuleOptions& options, std::string_view line) {
    // Splits at the first '=', so a value may contain '=' but a name may not.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        throw EConvertError("Bad setting \"" + std::string(line) + "\": Name=value is expected.");
    }
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);

    // CustomTexts is tested by prefix before the macro options, so a name starting with it never
    // reaches them.
    if (key.substr(0, kTextsName.size()) == kTextsName) {
        const std::size_t index = ParseIndex(key, kTextsName);
        if (index >= static_cast<std::size_t>(kCustomTextCount)) {
            throw EUnknownOptionName("Bad option name \"" + std::string(key) +
                                     "\": the texts are numbered 0 to 157.");
        }
        options.SetText(static_cast<int>(index), Parse<std::string>(key, value));
        return;
    }
    // The exact name is tested before the prefix test below, which it would also match.
    if (key == kFiltersName) {
        if (!value.empty()) {
            throw EConvertError(
                "\"ExceptionFilters=\" takes no value (it removes every filter); "
                "set one filter with ExceptionFilters[i]=...");
        }
        options.ExceptionFilters().Clear();
        return;
    }
    if (key.substr(0, kFiltersName.size()) == kFiltersName) {
        auto& filters = options.ExceptionFilters();
        const std::size_t index = ParseIndex(key, kFiltersName);
        // Example: with two filters, indexes 0 and 1 replace a filter, 2 appends one, and 3 is
        // rejected.
        if (index > filters.Count()) {
            throw EUnknownOptionName("Bad option name \"" + std::string(key) + "\": there are " +
                                     std::to_string(filters.Count()) +
                                     " filters, so the index is at most that number.");
        }
        if (value.empty()) {
            // An empty value deletes, which needs an existing filter; an index equal to the count
            // has none.
            if (index == filters.Count()) {
                throw EUnknownOptionName("Bad option name \"" + std::string(key) +
                                         "\": there is no filter to delete at that index.");
            }
            filters.Delete(index);
            return;
        }
        // The filter is parsed before any change, so a bad value leaves the filters as they were.
        TRurudoExceptionFilter filter = ParseFilter(key, value);
        if (index == filters.Count()) {
            filters.Add(std::move(filter));
        } else {
            // Replacement writes through Item and then calls GuardedChanged; the Add and Delete
            // paths do not call it here.
            filters.Item(index) = std::move(filter);
            options.GuardedChanged();
        }
        return;
    }
    // Handled ahead of the macro branches so that its narrower upper bound applies.
    if (key == "GeneralItems") {
        options.SetGeneralItems(ParseGeneralItems(key, value));
        return;
    }
    // Rejected by name with its own message instead of the generic unknown-option error.
    if (key == "ReporterActive") {
        throw EUnknownOptionName("ReporterActive is not stored with the options.");
    }
// Expands to one name comparison per listed option; the first match parses and sets, and a parse
// failure throws before the setter runs.
#define RUDEVUDID_APPLY_OPTION(Name, Type, Setter)  \
    if (key == #Name) {                             \
        options.Set##Name(Parse<Type>(key, value)); \
        return;                                     \
    }
    RUDEVUDID_OPTIONS_HEAD(RUDEVUDID_APPLY_OPTION)
    RUDEVUDID_OPTIONS_TAIL(RUDEVUDID_APPLY_OPTION)
#undef RUDEVUDID_APPLY_OPTION
    throw EUnknownOptionName("Unknown option \"" + std::string(key) + "\".");
}

std::string OptionLineValue(const TRurudoModuleOptions& options, std::string_view name) {
    // Builds every line and scans them, so each read costs a full conversion; the '=' test keeps a
    // name from matching a longer one that starts the same way.
    for (const std::string& line : OptionsToLines(options)) {
        if (line.size() > name.size() && line.compare(0, name.size(), name) == 0 &&
            line[name.size()] == '=') {
            return line.substr(name.size() + 1);
        }
    }
    // ExceptionFilters is a stored name with no line of its own, so it gets its own message;
    // CustomTexts falls through to the unknown-option error.
    if (name == kFiltersName) {
        throw EUnknownOptionName(
            "\"ExceptionFilters\" has no value of its own: "
            "ExceptionFilters[i] reads filter i.");
    }
    throw EUnknownOptionName("Unknown option \"" + std::string(name) + "\".");
}

}  // namespace rudevudid::capture

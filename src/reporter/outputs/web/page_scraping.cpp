/*
 * Scrapes tracker HTML with plain case-insensitive text searches rather than a parser. FindTags
 * cuts a page into the tags that start with a given opening such as "<input ". Each tag gets its
 * opening text tightened around "=" and, for paired tags, the content up to the nearest end
 * marker. Attribute reads a value out of that tightened opening, and DecodeEntities turns it into
 * UTF-8. InputValue and TextAreaValue take the first tag whose name matches, while SelectedValue
 * and OptionValueByText first cut out the named select and search only its content for options.
 */
#include "reporter/outputs/web/page_scraping.h"

#include "reporter/outputs/web/form_encoding.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <utility>
#include <vector>

namespace rudevudid::delivery {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// Goes through unsigned char, because std::tolower on a negative char (bytes above 127, as in
// UTF-8 text) is undefined.
char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Case-insensitive search starting at `from`. A `from` beyond the end is clamped, so the search
// finds nothing instead of reading past the text. An empty needle matches at `from` itself when
// that lies within the text.
std::size_t FindText(std::string_view haystack, std::string_view needle, std::size_t from = 0) {
    if (needle.empty()) {
        return from <= haystack.size() ? from : npos;
    }
    const auto found =
        std::search(haystack.begin() + static_cast<std::ptrdiff_t>(std::min(from, haystack.size())),
                    haystack.end(), needle.begin(), needle.end(),
                    [](char a, char b) { return Lower(a) == Lower(b); });
    return found == haystack.end() ? npos : static_cast<std::size_t>(found - haystack.begin());
}

// The position of the ">" that closes the opening tag starting at `from`, skipping quoted text.
std::size_t OpeningTagEnd(std::string_view page, std::size_t from) {
    // Holds the quote character that is open, so the ">" in value="a>b" does not end the tag. A
    // quote that is never closed means no end is found (npos).
    char quote = 0;
    for (std::size_t i = from; i < page.size(); ++i) {
        const char c = page[i];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        }
    }
    return npos;
}

// The tag text with the spaces around every "=" taken out (outside quoted values too, as the
// forms have always been read).
std::string TightenTag(std::string_view text) {
    // Example: `<input name = "a" value= b` becomes `<input name="a" value=b`, which lets
    // Attribute look for "name=" directly. Whitespace already copied before "=" is popped, and
    // whitespace after it is skipped.
    std::string tight;
    text = Trim(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '=') {
            while (!tight.empty() && std::isspace(static_cast<unsigned char>(tight.back()))) {
                tight.pop_back();
            }
            tight += '=';
            while (i + 1 < text.size() && std::isspace(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
            }
        } else {
            tight += text[i];
        }
    }
    return tight;
}

// The content is empty for a self-closed tag, for a tag whose only end markers are ">" or "/>",
// and when no end marker follows.
struct Tag {
    std::string opening;       // the opening tag, tightened, without its ">"
    std::string_view content;  // what follows the opening tag up to the end marker
};

// The tags opened by `opening` ("<input ") in `page`, each up to one of `endMarkers`.
std::vector<Tag> FindTags(std::string_view page, std::string_view opening,
                          std::initializer_list<std::string_view> endMarkers) {
    std::vector<Tag> tags;
    std::size_t position = 0;
    // Each match of `opening` starts one tag. An opening with no closing ">" ends the scan,
    // because OpeningTagEnd has already searched to the end of the page.
    while ((position = FindText(page, opening, position)) != npos) {
        const std::size_t openEnd = OpeningTagEnd(page, position + opening.size());
        if (openEnd == npos) {
            break;
        }
        Tag tag;
        std::string_view openingText = page.substr(position, openEnd - position);
        // A "/" just before ">" is cut, so an unquoted value written as value=x/ does not keep the
        // slash.
        if (!openingText.empty() && openingText.back() == '/') {
            openingText.remove_suffix(1);
        }
        tag.opening = TightenTag(openingText);
        std::size_t end = openEnd + 1;
        // openEnd is at least the end of `opening`, so openEnd - 1 always lies inside the page.
        const bool selfClosed = page[openEnd - 1] == '/';
        if (!selfClosed) {
            std::size_t nearest = npos;
            for (const auto marker : endMarkers) {
                // The markers ">" and "/>" only mean that the tag ends with its opening, so they
                // are never searched for. For inputs every marker is skipped and the content stays
                // empty.
                if (marker == ">" || marker == "/>") {
                    continue;
                }
                // The nearest of the remaining markers wins; when none is found the content stays
                // empty.
                nearest = std::min(nearest, FindText(page, marker, openEnd + 1));
            }
            if (nearest != npos) {
                tag.content = page.substr(openEnd + 1, nearest - openEnd - 1);
                end = nearest;
            }
        }
        tags.push_back(std::move(tag));
        // The next search resumes at the end marker when there is one, so an opening inside a
        // tag's content is not found again as a tag of its own; otherwise it resumes just past the
        // ">".
        position = end;
    }
    return tags;
}

// An attribute of a tightened tag: the text after "name=" (at the start of a word) up to a
// space, ">" or "/>"; a quoted value runs to its closing quote, which keeps spaces in values.
std::optional<std::string> Attribute(std::string_view tag, std::string_view attribute) {
    // A match preceded by anything but whitespace (as "name=" inside "username=") is passed over,
    // and the search goes on after it. The tag's first character counts as a word start.
    std::size_t at = 0;
    const std::string key = std::string(attribute) + "=";
    while ((at = FindText(tag, key, at)) != npos) {
        if (at == 0 || std::isspace(static_cast<unsigned char>(tag[at - 1]))) {
            break;
        }
        at += key.size();
    }
    if (at == npos) {
        return std::nullopt;
    }
    // Example: for `<input type=hidden name=bug_id value="12 &amp; 3"`, "name" gives "bug_id" and
    // "value" gives "12 & 3". An unclosed quote runs the value to the end of the tag.
    std::string_view value = tag.substr(at + key.size());
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
        const auto close = value.find(value.front(), 1);
        value = value.substr(1, close == npos ? npos : close - 1);
    } else {
        std::size_t end = 0;
        while (end < value.size() && !std::isspace(static_cast<unsigned char>(value[end])) &&
               value[end] != '>' && value.substr(end, 2) != "/>") {
            ++end;
        }
        value = value.substr(0, end);
    }
    return DecodeEntities(value);
}

bool HasName(const Tag& tag, std::string_view name) {
    const auto value = Attribute(tag.opening, "name");
    return value && SameText(*value, name);
}

// Whether the word "selected" stands in the opening tag outside single quotes.
bool IsSelected(std::string_view opening) {
    // Only single quotes toggle the quoted state, so text inside double quotes is still searched.
    // Near the tag's end the substring is shorter than eight characters, and SameText fails there.
    bool quoted = false;
    for (std::size_t i = 0; i < opening.size(); ++i) {
        if (opening[i] == '\'') {
            quoted = !quoted;
        } else if (!quoted && SameText(opening.substr(i, 8), "selected")) {
            return true;
        }
    }
    return false;
}

std::optional<Tag> FirstSelect(std::string_view page, std::string_view name) {
    for (auto& select : FindTags(page, "<select ", {"</select>"})) {
        if (HasName(select, name)) {
            return select;
        }
    }
    return std::nullopt;
}

// UTF-8 in one to four bytes, chosen by the size of the code point. Example: 0xE9 gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Named entities and their Unicode code points, searched in order by exact name.
constexpr std::pair<std::string_view, std::uint32_t> kEntities[] = {
    {"Aacute", 0xC1}, {"Eacute", 0xC9}, {"Iacute", 0xCD}, {"Oacute", 0xD3}, {"Uacute", 0xDA},
    {"Yacute", 0xDD}, {"aacute", 0xE1}, {"eacute", 0xE9}, {"iacute", 0xED}, {"oacute", 0xF3},
    {"uacute", 0xFA}, {"yacute", 0xFD}, {"Acirc", 0xC2},  {"Ecirc", 0xCA},  {"Icirc", 0xCE},
    {"Ocirc", 0xD4},  {"Ucirc", 0xDB},  {"acirc", 0xE2},  {"ecirc", 0xEA},  {"icirc", 0xEE},
    {"ocirc", 0xF4},  {"ucirc", 0xFB},  {"Agrave", 0xC0}, {"Egrave", 0xC8}, {"Igrave", 0xCC},
    {"Ograve", 0xD2}, {"Ugrave", 0xD9}, {"agrave", 0xE0}, {"egrave", 0xE8}, {"igrave", 0xEC},
    {"ograve", 0xF2}, {"ugrave", 0xF9}, {"Auml", 0xC4},   {"Euml", 0xCB},   {"Iuml", 0xCF},
    {"Ouml", 0xD6},   {"auml", 0xE4},   {"euml", 0xEB},   {"iuml", 0xEF},   {"ouml", 0xF6},
    {"uuml", 0xFC},   {"yuml", 0xFF},   {"Atilde", 0xC3}, {"atilde", 0xE3}, {"Otilde", 0xD5},
    {"otilde", 0xF5}, {"aring", 0xE5},  {"Aring", 0xC5},  {"Oslash", 0xD8}, {"oslash", 0xF8},
    {"AElig", 0xC6},  {"aelig", 0xE6},  {"Ntilde", 0xD1}, {"ntilde", 0xF1}, {"Ccedil", 0xC7},
    {"ccedil", 0xE7}, {"szlig", 0xDF},  {"THORN", 0xDE},  {"thorn", 0xFE},  {"ETH", 0xD0},
    {"eth", 0xF0},    {"amp", '&'},     {"quot", '"'},    {"lt", '<'},      {"gt", '>'},
    {"nbsp", ' '},
};

}  // namespace

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        // The entity runs to the next ";" anywhere after the "&". An "&" with no ";" after it is
        // kept as it is.
        const auto semicolon = text.find(';', i + 1);
        if (semicolon == npos) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        std::optional<std::uint32_t> code;
        for (const auto& [entity, value] : kEntities) {
            if (name == entity) {  // entity names are case-sensitive: &Eacute; is not &eacute;
                code = value;
                break;
            }
        }
        // Only decimal references count: "#" plus one to seven digits. That keeps stoul from
        // overflowing, since the value is at most 9999999 before the range check. "&#x41;", "&#0;"
        // and numbers above 0x10FFFF stay literal.
        if (!code && name.size() > 1 && name.size() <= 8 && name[0] == '#' &&
            std::all_of(name.begin() + 1, name.end(),
                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
            const unsigned long number = std::stoul(std::string(name.substr(1)));
            if (number > 0 && number <= 0x10FFFF) {
                code = static_cast<std::uint32_t>(number);
            }
        }
        if (code) {
            AppendUtf8(out, *code);
            // Resumes after the ";", so decoded text is not decoded again: "&amp;lt;" gives
            // "&lt;", and "&#233;" gives the bytes 0xC3 0xA9.
            i = semicolon;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> InputValue(std::string_view page, std::string_view name) {
    // Only the first input with that name counts, and the opening must be "<input " with a space.
    // An input without a value attribute gives "" rather than nullopt.
    for (const auto& input : FindTags(page, "<input ", {"/>", ">"})) {
        if (HasName(input, name)) {
            return Attribute(input.opening, "value").value_or("");
        }
    }
    return std::nullopt;
}

std::optional<std::string> TextAreaValue(std::string_view page, std::string_view name) {
    // A self-closed textarea, or one with no "</textarea>", gives "". The content is trimmed
    // before it is decoded, so an "&nbsp;" at either edge survives as a space.
    for (const auto& area : FindTags(page, "<textarea ", {"</textarea>", "/>"})) {
        if (HasName(area, name)) {
            return DecodeEntities(Trim(area.content));
        }
    }
    return std::nullopt;
}

std::optional<std::string> SelectedValue(std::string_view page, std::string_view name) {
    const auto select = FirstSelect(page, name);
    if (!select) {
        return std::nullopt;
    }
    // Options are searched only inside the select's content, and the first one marked selected
    // wins. An option is found only when a space follows "<option".
    for (const auto& option : FindTags(select->content, "<option ", {"</option>"})) {
        if (IsSelected(option.opening)) {
            return Attribute(option.opening, "value").value_or("");
        }
    }
    return std::nullopt;
}

std::optional<std::string> OptionValueByText(std::string_view page, std::string_view name,
                                             std::string_view text) {
    const auto select = FirstSelect(page, name);
    if (!select) {
        return std::nullopt;
    }
    for (const auto& option : FindTags(select->content, "<option ", {"</option>"})) {
        // Each "&" is cut from the label together with what follows it up to the next space, or to
        // the end when no space follows. So "A &amp; B" compares as "A  B" and "Crash&nbsp;" as
        // "Crash". The loop looks again at the same position, which now holds the next character.
        std::string label(option.content);
        for (auto amp = label.find('&'); amp != std::string::npos; amp = label.find('&', amp)) {
            label.erase(amp, label.find(' ', amp) == std::string::npos
                                 ? std::string::npos
                                 : label.find(' ', amp) - amp);
        }
        if (SameText(Trim(label), text)) {
            return Attribute(option.opening, "value").value_or("");
        }
    }
    // When no label matches, the selected option's value is returned, or nullopt when no option is
    // selected.
    return SelectedValue(page, name);
}

std::string ValueAfterMarker(std::string_view page, std::string_view marker, int occurrence) {
    // Each later search starts after the previous match, so matches never overlap. Example: in
    // "id=12&x id=34" the marker "id=" gives "12" for occurrence 1 and "34" for occurrence 2.
    std::size_t at = 0;
    for (int seen = 0; seen < occurrence; ++seen) {
        at = FindText(page, marker, seen == 0 ? 0 : at + marker.size());
        if (at == npos) {
            return {};
        }
    }
    const std::string_view rest = page.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find_first_of(" \"&'<>\\")));
}

bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

bool ContainsText(std::string_view haystack, std::string_view needle) {
    return FindText(haystack, needle) != npos;
}

std::optional<std::string> BumpCounter(std::string_view value) {
    // Only the first " - " is looked at; a value without one comes back unchanged.
    const auto dash = value.find(" - ");
    if (dash == npos) {
        return std::string(value);
    }
    const std::size_t start = dash + 3;
    const auto close = value.find(']', start);
    const std::string_view digits = value.substr(start, close == npos ? npos : close - start);
    // At most nine digits, so stol stays within even a 32-bit long. No digits, or any other
    // character before "]", leaves the value unchanged.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::string(value);
    }
    const long counter = std::stol(std::string(digits));
    if (counter >= 9999) {
        return std::nullopt;
    }
    std::string bumped(value.substr(0, start));
    bumped += std::to_string(counter + 1);
    bumped += value.substr(start + digits.size());
    return bumped;
}

}  // namespace rudevudid::delivery

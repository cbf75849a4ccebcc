/*
 * Builds the reporter's XML text. EscapeXml turns a byte string into text that XML can hold,
 * decoding UTF-8 where it is valid. XmlElement keeps its attributes as already escaped text and
 * owns its children. AsText renders the tree recursively, indenting each level by two more blanks.
 */
#include "reporter/capture/log/xml_element.h"

#include <cstdio>

#include "reporter/capture/log/item_value.h"

namespace rudevudid::capture {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when
// the first byte does not start one.
std::size_t DecodeUtf8(std::string_view text, char32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 can only begin overlong or out-of-range
    // sequences, so they are refused at once.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2, codePoint = first & 0x1F, minimum = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3, codePoint = first & 0x0F, minimum = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4, codePoint = first & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused rather than read past the end.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    // `minimum` refuses overlong forms, such as E0 80 80 for 0. Surrogates and code points above
    // 0x10FFFF are refused too.
    return codePoint < minimum || codePoint > 0x10FFFF || surrogate ? 0 : length;
}

void AppendReference(std::string& text, unsigned long codePoint) {
    char reference[16];
    // Always at least three digits: a tab gives "&#009;". The 16 bytes hold the largest reference,
    // "&#1114111;".
    std::snprintf(reference, sizeof reference, "&#%03lu;", codePoint);
    text.append(reference);
}

}  // namespace

std::string EscapeXml(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x80) {
            char32_t codePoint = 0;
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9 and so "&#233;". A lone 0xFF gives "&#255;", and
            // the scan moves on by one byte.
            const std::size_t length = DecodeUtf8(value.substr(i), codePoint);
            AppendReference(escaped, length != 0 ? codePoint : c);
            i += length != 0 ? length : 1;
            continue;
        }
        if (c < 32 || c == 127 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>') {
            AppendReference(escaped, c);
        } else {
            escaped.push_back(static_cast<char>(c));
        }
        ++i;
    }
    return escaped;
}

XmlElement& XmlElement::AddAttribute(std::string_view attribute, std::string_view value) {
    attributes.append(" ").append(attribute).append("=\"").append(EscapeXml(value)).append("\"");
    return *this;
}

XmlElement& XmlElement::AddChild(std::string childName) {
    // Each child is held by pointer, so references returned earlier stay valid when the vector
    // grows.
    children.push_back(std::make_unique<XmlElement>(std::move(childName)));
    return *children.back();
}

std::string XmlElement::AsText(std::size_t indentation) const {
    const std::string indent(indentation, ' ');
    std::string text = indent + "<" + name + attributes;
    if (children.empty()) {
        return text.append("/>").append(kCrLf);
    }
    text.append(">").append(kCrLf);
    for (const std::unique_ptr<XmlElement>& child : children) {
        text.append(child->AsText(indentation + 2));
    }
    return text.append(indent).append("</").append(name).append(">").append(kCrLf);
}

}  // namespace rudevudid::capture

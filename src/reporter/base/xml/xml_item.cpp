/*
 * Builds XML elements as a tree and writes them out as text. Attribute values pass through
 * EscapeXmlValue, which decodes UTF-8 so that a multi-byte character becomes one character
 * reference for its code point. Each element owns its children through a TXMLItems that passes the
 * element it belongs to as the parent of every child it creates. AsText starts from the element's
 * own indentation, and AppendText recurses through the children, adding two blanks per level.
 */
#include "reporter/base/xml/xml_item.h"

#include <cstdint>
#include <stdexcept>

namespace rudevudid::capture {
namespace {

void AppendCharacterReference(std::string& out, uint32_t code) {
    std::string digits = std::to_string(code);
    out += "&#";
    // Pads to three digits: '&' (38) gives "&#038;", while 8364 keeps its four digits.
    if (digits.size() < 3) {
        out.append(3 - digits.size(), '0');
    }
    out += digits;
    out += ';';
}

// Length of the valid UTF-8 sequence at text[i] and its code point; 0 when the bytes there do
// not form one (stray continuation byte, overlong form, surrogate, truncated sequence).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, uint32_t& code) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(i);
    std::size_t length;
    uint32_t minimum;
    // 0xC0 and 0xC1 can only begin overlong two-byte forms, and 0xF5 and above only values past
    // 0x10FFFF, so they are refused as lead bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused.
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // Catches overlong forms that the lead-byte check lets through: E0 80 80 decodes to 0, below
    // the three-byte minimum 0x800, and is refused.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string EscapeXmlValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        const uint8_t c = static_cast<uint8_t>(value[i]);
        if (c < 32 || c == '"' || c == '&' || c == '\'' || c == '<' || c == '>' || c == 127) {
            AppendCharacterReference(out, c);
            ++i;
        } else if (c < 128) {
            out += static_cast<char>(c);
            ++i;
        } else {
            uint32_t code = 0;
            const std::size_t length = DecodeUtf8(value, i, code);
            if (length == 0) {
                // An invalid byte is written as its own value: a lone 0xFF gives "&#255;".
                AppendCharacterReference(out, c);
                ++i;
            } else {
                AppendCharacterReference(out, code);
                i += length;
            }
        }
    }
    return out;
}

TXMLItem& TXMLItems::Add(std::string name) {
    // The new child takes this list's owner as its parent; each element sits behind its own
    // unique_ptr, so growing the vector does not move it.
    items_.push_back(std::make_unique<TXMLItem>(std::move(name), owner_));
    return *items_.back();
}

TXMLItem& TXMLItems::Item(std::size_t index) const {
    if (index >= items_.size()) {
        throw std::out_of_range("TXMLItems: index " + std::to_string(index) + " out of range");
    }
    return *items_[index];
}

TXMLItem::TXMLItem(std::string name, TXMLItem* parent)
    : name_(std::move(name)), parent_(parent), children_(this) {}

void TXMLItem::AddAttribute(std::string_view name, std::string_view value) {
    attributes_ += ' ';
    attributes_ += name;
    attributes_ += "=\"";
    attributes_ += EscapeXmlValue(value);
    attributes_ += '"';
}

TXMLItem& TXMLItem::AddChild(std::string name) {
    return children_.Add(std::move(name));
}

std::string TXMLItem::AsText() const {
    std::string out;
    AppendText(out, indentation_);
    return out;
}

void TXMLItem::AppendText(std::string& out, const std::string& indentation) const {
    out += indentation;
    out += '<';
    out += name_;
    out += attributes_;
    // With no content and no children the element closes in one tag, e.g. "<a/>".
    if (content_.empty() && children_.Count() == 0) {
        out += "/>\r\n";
        return;
    }
    out += '>';
    // The content goes out unescaped, as stored.
    out += content_;
    if (children_.Count() > 0) {
        out += "\r\n";
        const std::string childIndentation = indentation + "  ";
        for (std::size_t i = 0; i < children_.Count(); ++i) {
            children_.Item(i).AppendText(out, childIndentation);
        }
        // The closing tag gets its own line at this element's indentation only when there were
        // children; otherwise it follows the content, as in "<a>x</a>".
        out += indentation;
    }
    out += "</";
    out += name_;
    out += ">\r\n";
}

}  // namespace rudevudid::capture

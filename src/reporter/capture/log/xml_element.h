#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

// One XML element of the reporter's XML texts: a name, its attributes in the order added and
// its child elements. It writes the same text as the reporter's shared XML builder (lines
// ending in CR LF, two blanks of indentation per level, every control character, quote,
// apostrophe, "&", "<", ">" and every character from 127 up written as "&#" decimal ";").
class XmlElement {
  public:
    explicit XmlElement(std::string name) : name(std::move(name)) {}

    XmlElement& AddAttribute(std::string_view attribute, std::string_view value);

    // The new last child; it lives as long as this element.
    XmlElement& AddChild(std::string name);

    bool HasChildren() const { return !children.empty(); }

    // The element's text indented by `indentation` blanks: "<name attributes/>" when it has no
    // children, else the start tag, the children two blanks further in and the end tag.
    std::string AsText(std::size_t indentation = 0) const;

  private:
    std::string name;
    std::string attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
};

// `value` with the characters that XML texts must not hold as they are written as "&#NNN;"
// (at least three digits). UTF-8 sequences give their code point; a byte that is not part of
// a valid sequence is taken as the character of the same number.
std::string EscapeXml(std::string_view value);

}  // namespace rudevudid::capture

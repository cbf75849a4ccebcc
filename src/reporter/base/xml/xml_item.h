#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace rudevudid::capture {

class TXMLItem;

// The children of an element, in the order they were added; the list owns its items.
class TXMLItems {
  public:
    explicit TXMLItems(TXMLItem* owner) : owner_(owner) {}
    TXMLItems(const TXMLItems&) = delete;
    TXMLItems& operator=(const TXMLItems&) = delete;

    // Appends a new element with that name; the reference stays valid while the list lives.
    TXMLItem& Add(std::string name);
    // The element at an index; throws std::out_of_range past the end.
    TXMLItem& Item(std::size_t index) const;
    std::size_t Count() const { return items_.size(); }

  private:
    TXMLItem* owner_;
    std::vector<std::unique_ptr<TXMLItem>> items_;
};

// One XML element of the reporter's documents (the log's XML form): a name, the attribute text,
// the content text and the children. The text form is fixed, byte for byte, because readers of
// the exported log compare it: lines end in CR LF and each level is indented by two blanks.
class TXMLItem {
  public:
    explicit TXMLItem(std::string name, TXMLItem* parent = nullptr);
    TXMLItem(const TXMLItem&) = delete;
    TXMLItem& operator=(const TXMLItem&) = delete;

    const std::string& Name() const { return name_; }
    // The attribute text as built by AddAttribute: each attribute preceded by one blank.
    const std::string& AttributeText() const { return attributes_; }
    // The content is written as stored, without escaping: callers store finished text.
    const std::string& Content() const { return content_; }
    void SetContent(std::string content) { content_ = std::move(content); }
    const std::string& Indentation() const { return indentation_; }
    void SetIndentation(std::string indentation) { indentation_ = std::move(indentation); }
    TXMLItem* Parent() const { return parent_; }
    TXMLItems& Children() { return children_; }
    const TXMLItems& Children() const { return children_; }

    // Appends ` name="value"` with the value escaped (EscapeXmlValue).
    void AddAttribute(std::string_view name, std::string_view value);
    // Adds a child element and returns it.
    TXMLItem& AddChild(std::string name);

    // The element's text: indentation, "<", name, attributes; "/>" CR LF when it has neither
    // content nor children; otherwise ">", the content, then (with children) CR LF, every child
    // indented two blanks further, and this element's indentation; then "</name>" CR LF.
    std::string AsText() const;

  private:
    void AppendText(std::string& out, const std::string& indentation) const;

    std::string name_;
    std::string attributes_;
    std::string content_;
    std::string indentation_;
    TXMLItem* parent_;
    TXMLItems children_;
};

// Escapes an attribute value: control characters 0 to 31, the double quote, "&", the single
// quote, "<", ">" and every character from 127 up become "&#" + the character's code in decimal
// with at least three digits + ";" (a tab gives "&#009;"). The reporter's texts are UTF-8, so a
// character from 128 up is a whole UTF-8 sequence and its code point is written ("é" gives
// "&#233;", "€" gives "&#8364;"); a byte that does not begin a valid sequence is written as its
// own value. Every other byte stays.
std::string EscapeXmlValue(std::string_view value);

}  // namespace rudevudid::capture

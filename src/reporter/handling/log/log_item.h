#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rudevudid::capture {

// Builds numbered, aligned item groups: the layout of the report's general section and of every
// section of the same form, and the layout that TLogFile addresses when it reads or changes an
// item. Items are numbered "group.item"; an item keeps its number whether or not the items
// before it are shown, so that 2.7 is always the bug identifier whatever the selection.
class TLogItem {
  public:
    // The first group added gets the number `baseGroupNumber` + 1.
    explicit TLogItem(std::int32_t baseGroupNumber = 0);

    // Forgets every group: empty text, numbering restarts after BaseGroupNumber.
    void Clear();

    // Starts a group with the caption `title`; its item numbering restarts at 1.
    void AddGroup(std::string_view title);

    // Offers an item to the current group. It takes the next item number whether shown or not;
    // only a `visible` item is written. A value of several lines is escaped (see
    // EscapeItemValue) so that it reads back as one value.
    void AddItem(std::string_view label, std::string_view value, bool visible);

    // The finished text: in every group the ": " separators aligned in one column and the dash
    // line as long as the group's longest line; groups without shown items left out. Every line
    // ends with CR LF; empty when no group has a shown item.
    std::string GetGroupText() const;

    std::int32_t BaseGroupNumber;

  private:
    std::string text;
    std::int32_t groupNumber;
    std::int32_t itemNumber = 0;
};

}  // namespace rudevudid::capture

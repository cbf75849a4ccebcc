/*
 * Renders the general section from a fixed table of rows in report order. A row is either a group
 * header or an item naming its caption text, its bit in the caller's mask and the GeneralFacts
 * field with its value. Headers open a group in the log block; items are added under the current
 * group with a shown flag. The block's text is placed after the report version line and an empty
 * line.
 */
#include "reporter/capture/report/general_section.h"

#include "reporter/capture/log/item_value.h"
#include "reporter/capture/log/log_item.h"

namespace rudevudid::capture {
namespace {

struct GeneralItem {
    int caption;  // text index; a group header has no bit and no value
    // Position in GeneralItemBits; it does not always follow table order: company uses bit 20,
    // privileges 19.
    int bit;
    // Pointer to the GeneralFacts string member read for this row.
    std::string GeneralFacts::*value;
};

// No item row uses -1, so it marks header rows.
constexpr int kGroup = -1;

// The groups and items in report order.
constexpr GeneralItem kItems[] = {
    {37, kGroup, nullptr},
    {38, 0, &GeneralFacts::startDate},
    {39, 1, &GeneralFacts::nameDescription},
    {40, 2, &GeneralFacts::versionNumber},
    {41, 3, &GeneralFacts::parameters},
    {42, 4, &GeneralFacts::compilationDate},
    {43, 5, &GeneralFacts::upTime},
    {44, kGroup, nullptr},
    {45, 6, &GeneralFacts::exceptionDate},
    {46, 7, &GeneralFacts::address},
    {47, 8, &GeneralFacts::moduleName},
    {48, 9, &GeneralFacts::moduleVersion},
    {49, 10, &GeneralFacts::type},
    {50, 11, &GeneralFacts::message},
    {51, 12, &GeneralFacts::id},
    {52, 13, &GeneralFacts::count},
    {53, 14, &GeneralFacts::status},
    {54, 15, &GeneralFacts::note},
    {55, kGroup, nullptr},
    {56, 16, &GeneralFacts::userId},
    {57, 17, &GeneralFacts::userName},
    {58, 18, &GeneralFacts::userEmail},
    {59, 20, &GeneralFacts::company},
    {60, 19, &GeneralFacts::privileges},
    {61, kGroup, nullptr},
    {62, 21, &GeneralFacts::formClass},
    {63, 22, &GeneralFacts::formText},
    {64, 23, &GeneralFacts::controlClass},
    {65, 24, &GeneralFacts::controlText},
    {66, kGroup, nullptr},
    {67, 25, &GeneralFacts::computerName},
    {68, 26, &GeneralFacts::totalMemory},
    {69, 27, &GeneralFacts::freeMemory},
    {70, 28, &GeneralFacts::totalDisk},
    {71, 29, &GeneralFacts::freeDisk},
    {72, 30, &GeneralFacts::systemUpTime},
    {73, 31, &GeneralFacts::processor},
    {74, 32, &GeneralFacts::displayMode},
    {75, 33, &GeneralFacts::displayDpi},
    {76, 34, &GeneralFacts::videoCard},
    {77, 35, &GeneralFacts::printer},
    {78, kGroup, nullptr},
    {79, 36, &GeneralFacts::osType},
    {80, 37, &GeneralFacts::build},
    {81, 38, &GeneralFacts::update},
    {82, 39, &GeneralFacts::language},
    {83, 40, &GeneralFacts::charset},
    {84, kGroup, nullptr},
    {85, 41, &GeneralFacts::ipAddress},
    {86, 42, &GeneralFacts::submask},
    {87, 43, &GeneralFacts::gateway},
    {88, 44, &GeneralFacts::dns1},
    {89, 45, &GeneralFacts::dns2},
    {90, 46, &GeneralFacts::dhcp},
};

// Caption index of the header row whose items are hidden when the report is not windowed.
constexpr int kActiveControlsGroup = 61;

}  // namespace

std::string GeneralSectionText(const GeneralFacts& facts, const GeneralItemBits& items,
                               const ReportTexts& texts, bool windowed) {
    TLogItem block(0);
    bool inActiveControls = false;
    for (const GeneralItem& item : kItems) {
        if (item.bit == kGroup) {
            block.AddGroup(texts(item.caption));
            // Each header resets the flag, so only the rows with captions 62 to 65 count as active
            // controls.
            inActiveControls = item.caption == kActiveControlsGroup;
            continue;
        }
        // With bit 21 set but windowed false, formClass is still added, only with shown false.
        const bool shown =
            items.test(static_cast<std::size_t>(item.bit)) && (windowed || !inActiveControls);
        block.AddItem(texts(item.caption), facts.*item.value, shown);
    }
    return std::string(kReportVersionLine) + std::string(kCrLf) + std::string(kCrLf) +
           block.GetGroupText();
}

}  // namespace rudevudid::capture

/*
 * Builds the general section from one table, kItems, which lists each group caption and each item
 * in report order. Each item row carries its bit in GeneralItemBits and the GeneralFacts field
 * that holds its value. GeneralSectionText walks the table once, opening a group at each caption
 * row and adding each item row with a shown flag taken from its bit. The active-controls items are
 * also hidden for programs without windows.
 */
#include "reporter/handling/report/general_section.h"

#include "reporter/config/options/text_names.h"
#include "reporter/handling/log/item_value.h"
#include "reporter/handling/log/log_item.h"

namespace rudevudid::capture {
namespace {

struct GeneralItem {
    int caption;  // text index; a group header has no bit and no value
    int bit;
    // A pointer to the GeneralFacts member to read, so that one loop serves every item.
    std::string GeneralFacts::*value;
};

// The bit value of a group caption row; the item bits in kItems are all 0 or more, so it cannot
// clash with one.
constexpr int kGroup = -1;

// The groups and items in report order.
constexpr GeneralItem kItems[] = {
    {kTextApplication, kGroup, nullptr},
    {kTextStartDate, 0, &GeneralFacts::startDate},
    {kTextNameDescription, 1, &GeneralFacts::nameDescription},
    {kTextVersionNumber, 2, &GeneralFacts::versionNumber},
    {kTextParameters, 3, &GeneralFacts::parameters},
    {kTextCompilationDate, 4, &GeneralFacts::compilationDate},
    {kTextUpTime, 5, &GeneralFacts::upTime},
    {kTextException, kGroup, nullptr},
    {kTextExceptionDate, 6, &GeneralFacts::exceptionDate},
    {kTextExceptionAddress, 7, &GeneralFacts::address},
    {kTextModuleName, 8, &GeneralFacts::moduleName},
    {kTextModuleVersion, 9, &GeneralFacts::moduleVersion},
    {kTextExceptionType, 10, &GeneralFacts::type},
    {kTextExceptionMessage, 11, &GeneralFacts::message},
    {kTextExceptionId, 12, &GeneralFacts::id},
    {kTextExceptionCount, 13, &GeneralFacts::count},
    {kTextExceptionStatus, 14, &GeneralFacts::status},
    {kTextExceptionNote, 15, &GeneralFacts::note},
    {kTextUser, kGroup, nullptr},
    {kTextUserId, 16, &GeneralFacts::userId},
    {kTextUserName, 17, &GeneralFacts::userName},
    {kTextUserEmail, 18, &GeneralFacts::userEmail},
    {kTextUserCompany, 20, &GeneralFacts::company},
    {kTextUserPrivileges, 19, &GeneralFacts::privileges},
    {kTextActiveControls, kGroup, nullptr},
    {kTextFormClass, 21, &GeneralFacts::formClass},
    {kTextFormText, 22, &GeneralFacts::formText},
    {kTextControlClass, 23, &GeneralFacts::controlClass},
    {kTextControlText, 24, &GeneralFacts::controlText},
    {kTextComputer, kGroup, nullptr},
    {kTextComputerName, 25, &GeneralFacts::computerName},
    {kTextTotalMemory, 26, &GeneralFacts::totalMemory},
    {kTextFreeMemory, 27, &GeneralFacts::freeMemory},
    {kTextTotalDisk, 28, &GeneralFacts::totalDisk},
    {kTextFreeDisk, 29, &GeneralFacts::freeDisk},
    {kTextSystemUpTime, 30, &GeneralFacts::systemUpTime},
    {kTextProcessor, 31, &GeneralFacts::processor},
    {kTextDisplayMode, 32, &GeneralFacts::displayMode},
    {kTextDisplayDpi, 33, &GeneralFacts::displayDpi},
    {kTextVideoCard, 34, &GeneralFacts::videoCard},
    {kTextPrinter, 35, &GeneralFacts::printer},
    {kTextOperatingSystem, kGroup, nullptr},
    {kTextSystemType, 36, &GeneralFacts::osType},
    {kTextSystemBuild, 37, &GeneralFacts::build},
    {kTextSystemUpdate, 38, &GeneralFacts::update},
    {kTextSystemLanguage, 39, &GeneralFacts::language},
    {kTextSystemCharset, 40, &GeneralFacts::charset},
    {kTextNetwork, kGroup, nullptr},
    {kTextIpAddress, 41, &GeneralFacts::ipAddress},
    {kTextSubmask, 42, &GeneralFacts::submask},
    {kTextGateway, 43, &GeneralFacts::gateway},
    {kTextDns1, 44, &GeneralFacts::dns1},
    {kTextDns2, 45, &GeneralFacts::dns2},
    {kTextDhcp, 46, &GeneralFacts::dhcp},
};

}  // namespace

std::string GeneralSectionText(const GeneralFacts& facts, const GeneralItemBits& items,
                               const ReportTexts& texts, bool windowed) {
    TLogItem block(0);
    bool inActiveControls = false;
    for (const GeneralItem& item : kItems) {
        // The rows are in report order, not bit order: company (bit 20) comes before privileges
        // (bit 19), so a row's position and its bit number must not be mixed up.
        if (item.bit == kGroup) {
            block.AddGroup(texts(item.caption));
            // Every caption row resets the flag, so it is true only from the Active Controls
            // caption up to the next caption, Computer.
            inActiveControls = item.caption == kTextActiveControls;
            continue;
        }
        // With bit 21 set and `windowed` false, for example, the form class is still added but not
        // shown.
        const bool shown =
            items.test(static_cast<std::size_t>(item.bit)) && (windowed || !inActiveControls);
        // Items that are not shown are still handed to the block, with the flag false, rather than
        // skipped.
        block.AddItem(texts(item.caption), facts.*item.value, shown);
    }
    // Two CR LF pairs: one ends the version line, and the other makes the empty line before the
    // first group.
    return std::string(kReportVersionLine) + std::string(kCrLf) + std::string(kCrLf) +
           block.GetGroupText();
}

}  // namespace rudevudid::capture

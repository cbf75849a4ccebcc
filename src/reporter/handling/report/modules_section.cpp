/*
 * Renders the modules section of the report. ModulesSectionText builds a seven-column table with
 * one row per ModuleRecord, in the order given, and prints each handle as lowercase hex. When
 * listing is off it returns only the caption. ModuleFileTime formats a file's change time in local
 * time for the modified column. It returns an empty string when the time cannot be converted.
 */
#include "reporter/handling/report/modules_section.h"

#include "reporter/config/options/text_names.h"
#include "reporter/handling/report/hex_address.h"
#include "reporter/handling/report/report_table.h"

namespace rudevudid::capture {

std::string ModuleFileTime(std::time_t when) {
    std::tm local{};
    // The buffer starts empty, so a failed localtime_r leaves the result empty; 32 bytes hold the
    // 19-character text with room to spare.
    char text[32] = "";
    if (::localtime_r(&when, &local) != nullptr) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

std::string ModulesSectionText(const std::vector<ModuleRecord>& modules, const ReportTexts& texts,
                               bool listed) {
    const std::string caption = texts(kTextModulesInformation);
    if (!listed) {
        return CaptionOnlyText(caption);
    }
    ReportTable table({{texts(kTextModuleHandle), 16},
                       {texts(kTextModuleListName)},
                       {texts(kTextModuleDescription)},
                       {texts(kTextModuleListVersion)},
                       {texts(kTextModuleSize)},
                       {texts(kTextModuleModified)},
                       {texts(kTextModulePath)}});
    for (const ModuleRecord& module : modules) {
        table.AddRow({HexAddress(module.handle, HexLetters::kLower), module.name,
                      module.description, module.version, std::to_string(module.size),
                      module.modified, module.path});
    }
    return table.Text(caption);
}

}  // namespace rudevudid::capture

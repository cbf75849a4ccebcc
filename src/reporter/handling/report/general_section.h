#pragma once

#include <bitset>
#include <string>

#include "reporter/handling/report/report_texts.h"

namespace rudevudid::capture {

// The first line of every report: the reporter's name and version.
inline constexpr const char* kReportVersionLine = "RudevuDid 6.0.6";

// Every value of the general section, already as text. A value that could not be read stays
// empty. docs/report-format.md names the Linux source of each.
struct GeneralFacts {
    // Application
    std::string startDate, nameDescription, versionNumber, parameters, compilationDate, upTime;
    // Exception
    std::string exceptionDate, address, moduleName, moduleVersion, type, message, id;
    std::string count = "1", status = "New", note;
    // User
    std::string userId, userName, userEmail, company, privileges;
    // Active controls
    std::string formClass, formText, controlClass, controlText;
    // Computer
    std::string computerName, totalMemory, freeMemory, totalDisk, freeDisk, systemUpTime, processor,
        displayMode, displayDpi, videoCard, printer;
    // Operating system
    std::string osType, build, update, language, charset;
    // Network, one value per adapter joined by " - "
    std::string ipAddress, submask, gateway, dns1, dns2, dhcp;
};

// `GeneralItems`: bit n shows item n of the general section (bits 0 to 46).
using GeneralItemBits = std::bitset<48>;

// The general section: the version line, an empty line and the seven numbered groups
// (Application, Exception, User, Active Controls, Computer, Operating System, Network) with
// the items whose bits are set. The active controls are offered only by programs with windows
// (`windowed`). Every line ends with CR LF.
std::string GeneralSectionText(const GeneralFacts& facts, const GeneralItemBits& items,
                               const ReportTexts& texts, bool windowed);

}  // namespace rudevudid::capture

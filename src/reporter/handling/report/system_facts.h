#pragma once

#include <ctime>
#include <string>

#include "reporter/handling/report/general_section.h"

namespace rudevudid::capture {

// Fills the values of the general section that come from the process and the system: the
// program's start, name and parameters with the up time until `exceptionTime` and that time
// itself; the user; the computer; the operating system; the network. Values that cannot be read
// stay empty; nothing throws. Reads files under /proc, /sys and /etc and may open a connection
// to the X display named by DISPLAY; not for use inside a signal handler.
void GatherSystemFacts(GeneralFacts& facts, std::time_t exceptionTime);

// The parts of GatherSystemFacts, one per platform source.
void GatherProcessFacts(GeneralFacts& facts, std::time_t exceptionTime);
void GatherUserFacts(GeneralFacts& facts);
void GatherComputerFacts(GeneralFacts& facts);
void GatherDisplayFacts(GeneralFacts& facts);
void GatherOperatingSystemFacts(GeneralFacts& facts);
void GatherNetworkFacts(GeneralFacts& facts);

// The effective capabilities in the mask `capabilities` (bit n = capability n), one name per
// line ("cap_chown", ...), CR LF between them; unknown bits as "cap_<n>".
std::string CapabilityNames(unsigned long long capabilities);

// The English name of the language of a locale's language code ("pt" gives "Portuguese");
// the code itself when it is not in the table, empty for an empty code.
std::string LanguageName(const std::string& code);

}  // namespace rudevudid::capture

// The operating system: distribution name, kernel, language and character set.

#include <langinfo.h>
#include <locale.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

// PRETTY_NAME of os-release, its quotes removed.
std::string PrettyName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (line.starts_with("PRETTY_NAME=")) {
                std::string value = line.substr(12);
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                return value;
            }
        }
    }
    return {};
}

// The locale the program's messages follow: LC_ALL, else LC_MESSAGES, else LANG.
std::string MessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "C";
}

}  // namespace

void GatherOperatingSystemFacts(GeneralFacts& facts) {
    facts.osType = PrettyName();
    utsname system{};
    if (::uname(&system) == 0) {
        facts.build = system.release;
        facts.update = system.version;
    }
    const std::string locale = MessagesLocale();
    const std::string code = locale.substr(0, locale.find_first_of("_.@"));
    facts.language = LanguageName(code == "C" || code == "POSIX" ? "en" : code);
    // The character set of the user's locale as the C library sees it, without touching the
    // program's own locale.
    if (locale_t user = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
        facts.charset = ::nl_langinfo_l(CODESET, user);
        ::freelocale(user);
    }
}

}  // namespace rudevudid::capture

/*
 * Gathers the system facts of the general section and turns two raw values into readable text.
 * GatherSystemFacts runs the six gathering steps in a fixed order on the same facts, including the
 * display step every time, while the report builder calls the steps one by one and skips display
 * for a program without windows. CapabilityNames turns a capability bit mask into names from a
 * table indexed by bit number. LanguageName maps a language code to its English name by a linear
 * search.
 */
#include "reporter/handling/report/system_facts.h"

#include <iterator>
#include <utility>

#include "reporter/handling/log/item_value.h"

namespace rudevudid::capture {
namespace {

// Indexed by capability number, so entry n names bit n and the order must stay as it is; the 41
// names cover bits 0 to 40.
constexpr const char* kCapabilities[] = {"cap_chown",
                                         "cap_dac_override",
                                         "cap_dac_read_search",
                                         "cap_fowner",
                                         "cap_fsetid",
                                         "cap_kill",
                                         "cap_setgid",
                                         "cap_setuid",
                                         "cap_setpcap",
                                         "cap_linux_immutable",
                                         "cap_net_bind_service",
                                         "cap_net_broadcast",
                                         "cap_net_admin",
                                         "cap_net_raw",
                                         "cap_ipc_lock",
                                         "cap_ipc_owner",
                                         "cap_sys_module",
                                         "cap_sys_rawio",
                                         "cap_sys_chroot",
                                         "cap_sys_ptrace",
                                         "cap_sys_pacct",
                                         "cap_sys_admin",
                                         "cap_sys_boot",
                                         "cap_sys_nice",
                                         "cap_sys_resource",
                                         "cap_sys_time",
                                         "cap_sys_tty_config",
                                         "cap_mknod",
                                         "cap_lease",
                                         "cap_audit_write",
                                         "cap_audit_control",
                                         "cap_setfcap",
                                         "cap_mac_override",
                                         "cap_mac_admin",
                                         "cap_syslog",
                                         "cap_wake_alarm",
                                         "cap_block_suspend",
                                         "cap_audit_read",
                                         "cap_perfmon",
                                         "cap_bpf",
                                         "cap_checkpoint_restore"};

// Only exact codes match: a code with a region, such as "pt_BR", is not found and comes back
// unchanged.
constexpr std::pair<const char*, const char*> kLanguages[] = {
    {"ar", "Arabic"},    {"ca", "Catalan"},  {"cs", "Czech"},      {"da", "Danish"},
    {"de", "German"},    {"el", "Greek"},    {"en", "English"},    {"es", "Spanish"},
    {"fi", "Finnish"},   {"fr", "French"},   {"he", "Hebrew"},     {"hu", "Hungarian"},
    {"it", "Italian"},   {"ja", "Japanese"}, {"ko", "Korean"},     {"nb", "Norwegian Bokmal"},
    {"nl", "Dutch"},     {"pl", "Polish"},   {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},   {"sk", "Slovak"},   {"sv", "Swedish"},    {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"zh", "Chinese"}};

}  // namespace

void GatherSystemFacts(GeneralFacts& facts, std::time_t exceptionTime) {
    GatherProcessFacts(facts, exceptionTime);
    GatherUserFacts(facts);
    GatherComputerFacts(facts);
    // Runs whether or not the program has windows.
    GatherDisplayFacts(facts);
    GatherOperatingSystemFacts(facts);
    GatherNetworkFacts(facts);
}

std::string CapabilityNames(unsigned long long capabilities) {
    std::string names;
    for (unsigned bit = 0; bit < 64; ++bit) {
        // Bits are tested from 0 upward, so the names come out in capability order, and a mask of
        // 0 gives empty text.
        if ((capabilities >> bit & 1) == 0) {
            continue;
        }
        if (!names.empty()) {
            names.append(kCrLf);
        }
        // Example: mask 9 (bits 0 and 3) gives "cap_chown", CR LF, "cap_fowner"; bit 41 lies past
        // the table and is written "cap_41".
        names.append(bit < std::size(kCapabilities) ? kCapabilities[bit]
                                                    : "cap_" + std::to_string(bit));
    }
    return names;
}

std::string LanguageName(const std::string& code) {
    for (const auto& [language, name] : kLanguages) {
        if (code == language) {
            return name;
        }
    }
    // Any code that is not in the table, the empty code included, is returned unchanged.
    return code;
}

}  // namespace rudevudid::capture

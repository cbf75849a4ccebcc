/*
 * Turns a report's modules table into rows, and those rows into the debug images of a Sentry
 * event. ReadReportModules parses the table once. FindModule and IsProgramCode then answer
 * questions about each frame for the stack code. DebugImages opens each module's file again and
 * keeps what it reads (build id, image size) only while the file still matches its row. Addresses
 * come in as bare hexadecimal text through ReportAddress and go out with a "0x" prefix through
 * SentryAddress.
 */
#include "reporter/outputs/sentry/sentry_modules.h"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "reporter/handling/log/entry_fields.h"
#include "reporter/handling/report/modules_section.h"
#include "reporter/outputs/sentry/debug_id.h"
#include "reporter/outputs/sentry/elf_identity.h"

namespace rudevudid::delivery {
namespace {

// Where the system keeps its libraries: code there is not the program's.
constexpr std::array<std::string_view, 9> kSystemFolders = {
    "/lib",       "/lib32",     "/lib64",      "/libx32",     "/usr/lib",
    "/usr/lib32", "/usr/lib64", "/usr/libx32", "/usr/libexec"};

// Matches whole path components only: "/usr/lib/x86_64" is in "/usr/lib", but "/libx32" is not in
// "/lib". That is why the 32/64-bit folders are listed separately.
bool InFolder(std::string_view folder, std::string_view parent) {
    return folder.starts_with(parent) &&
           (folder.size() == parent.size() || folder[parent.size()] == '/');
}

// Whether the file is still the one the report saw, so that its build id is that of the code
// that ran: a rebuilt or updated file would send the service after the wrong debug file.
bool SameFile(const ReportModule& module, const ElfIdentity& identity) {
    // The size is compared as text, so the row must hold the plain decimal byte count. A table
    // without the time column skips the time test. A file that is missing or not regular never
    // matches.
    return identity.regularFile && std::to_string(identity.fileSize) == module.size &&
           (module.modified.empty() ||
            capture::ModuleFileTime(identity.modified) == module.modified);
}

}  // namespace

std::string ReportModule::File() const {
    // Examples: "/usr/lib/" with "a.so" gives "/usr/lib/a.so", "/opt/x" gives "/opt/x/a.so", and
    // an empty folder gives the bare "a.so".
    return folder.empty() || folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::vector<ReportModule> ReadReportModules(std::string_view modulesPart) {
    std::vector<ReportModule> modules;
    for (const std::vector<std::string>& row : capture::EntryTableRows(modulesPart)) {
        // Handle, Name, Description, Version, Size, [Modified,] Path
        if (row.size() < 6) {
            // Rows with fewer than six cells cannot hold a module and are dropped.
            continue;
        }
        // With seven cells, Modified sits at 5 and the path moves to 6. The brace order follows
        // ReportModule's fields: handle, name, folder, size, modified. A handle that is not
        // hexadecimal becomes nullopt.
        const bool withTime = row.size() >= 7;
        modules.push_back({ReportAddress(row[0]), row[1], withTime ? row[6] : row[5], row[4],
                           withTime ? row[5] : std::string()});
    }
    return modules;
}

bool IsProgramCode(const ReportModule* module, std::string_view mainName) {
    if (module == nullptr) {
        return false;
    }
    // The name test comes first, so a main program installed under /usr/lib still counts as the
    // program's code. An empty mainName skips it.
    if (!mainName.empty() && module->name == mainName) {
        return true;
    }
    for (const std::string_view system : kSystemFolders) {
        if (InFolder(module->folder, system)) {
            return false;
        }
    }
    // A module with an empty folder falls through to here and counts as program code.
    return true;
}

const ReportModule* FindModule(const std::vector<ReportModule>& modules, std::string_view name) {
    // The first row with the name wins; later duplicates are never returned. The pointer stays
    // valid only while `modules` is unchanged.
    for (const ReportModule& module : modules) {
        if (module.name == name) {
            return &module;
        }
    }
    return nullptr;
}

std::optional<std::uint64_t> ReportAddress(std::string_view text) {
    std::uint64_t value = 0;
    // Base 16 without a prefix: "7f3a00" gives 0x7f3a00. "0x10" stops at the 'x', and too many
    // digits overflow; both give nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string SentryAddress(std::uint64_t address) {
    // 24 bytes hold "0x", sixteen digits and the terminator. For example, 4198400 gives
    // "0x401000".
    char text[24];
    std::snprintf(text, sizeof text, "0x%" PRIx64, address);
    return text;
}

nlohmann::ordered_json DebugImages(const std::vector<ReportModule>& modules) {
    nlohmann::ordered_json images = nlohmann::ordered_json::array();
    for (const ReportModule& module : modules) {
        // Rows whose handle did not parse get no image.
        if (!module.handle) {
            continue;
        }
        nlohmann::ordered_json image = {{"type", "elf"},
                                        {"code_file", module.File()},
                                        {"image_addr", SentryAddress(*module.handle)},
                                        {"arch", "x86_64"}};
        // The file is read at every call. A changed file keeps its file, address and arch, but
        // loses its size and ids.
        const ElfIdentity identity = ReadElfIdentity(module.File());
        if (SameFile(module, identity)) {
            if (identity.imageSize) {
                image["image_size"] = *identity.imageSize;
            }
            if (!identity.buildId.empty()) {
                image["code_id"] = LowerHexBytes(identity.buildId);
                image["debug_id"] = DebugIdFromBuildId(identity.buildId);
            }
        }
        images.push_back(std::move(image));
    }
    return images;
}

}  // namespace rudevudid::delivery

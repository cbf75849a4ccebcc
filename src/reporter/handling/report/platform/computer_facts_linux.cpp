// The computer: name, memory, disk, up time, processor, video card and printer.

#include <dirent.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "reporter/handling/report/report_format.h"
#include "reporter/handling/report/system_facts.h"

namespace rudevudid::capture {
namespace {

// Returns the file's bytes, or an empty string when the file is missing or unreadable; callers
// treat empty as "not known".
std::string ReadWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    // All-blank or empty text has no first non-blank character, so it returns empty rather than
    // taking a substring from npos.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The value of the first "key : value" line of /proc/cpuinfo with that key.
std::string CpuInfo(const std::string& cpuinfo, const std::string& key) {
    std::istringstream lines(cpuinfo);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t colon = line.find(':');
        // Keys are compared trimmed, because /proc/cpuinfo pads them with tabs before the colon;
        // "model name\t: X" matches "model name" and yields "X".
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == key) {
            return Trimmed(line.substr(colon + 1));
        }
    }
    return {};
}

std::string Processor() {
    const std::string cpuinfo = ReadWhole("/proc/cpuinfo");
    // The model name line is preferred; without it a text is built from the numeric fields, e.g.
    // vendor GenuineIntel, family 6, model 158, stepping 10 give "GenuineIntel - Family 6 Model
    // 158 Stepping 10".
    if (std::string model = CpuInfo(cpuinfo, "model name"); !model.empty()) {
        return model;
    }
    const std::string vendor = CpuInfo(cpuinfo, "vendor_id");
    const std::string family = CpuInfo(cpuinfo, "cpu family");
    if (!vendor.empty() && !family.empty()) {
        return vendor + " - Family " + family + " Model " + CpuInfo(cpuinfo, "model") +
               " Stepping " + CpuInfo(cpuinfo, "stepping");
    }
    return "Unknown processor";
}

// The first graphics card of /sys/class/drm: "<vendor>:<device> (driver <module> - RAM <n> MB)"
// with the PCI ids, the kernel driver and the video memory where the driver tells it.
std::string VideoCard() {
    const std::string device = "/sys/class/drm/card0/device/";
    const std::string vendor = Trimmed(ReadWhole(device + "vendor"));
    const std::string model = Trimmed(ReadWhole(device + "device"));
    // Without a vendor id there is no card0 device to describe, so the field stays empty.
    if (vendor.empty()) {
        return {};
    }
    char driver[4096];
    // readlink does not terminate the text, so the returned length builds the string; the last
    // path component of the target is the driver module's name.
    const ssize_t length = ::readlink((device + "driver").c_str(), driver, sizeof driver - 1);
    const std::string driverPath = length > 0 ? std::string(driver, length) : "";
    const std::string memory = Trimmed(ReadWhole(device + "mem_info_vram_total"));
    const std::string megabytes =
        memory.empty() ? "" : std::to_string(std::strtoull(memory.c_str(), nullptr, 10) >> 20);
    return vendor + ":" + model + " (driver " +
           driverPath.substr(driverPath.find_last_of('/') + 1) + " - RAM " + megabytes + " MB)";
}

// The user's default printer as the print system keeps it, with its make and model.
std::string Printer() {
    std::string name;
    const char* home = std::getenv("HOME");
    // The user's lpoptions is read before the system one, and the first Default line wins, because
    // the inner loop stops once name is set.
    for (const std::string& file : {std::string(home != nullptr ? home : "") + "/.cups/lpoptions",
                                    std::string("/etc/cups/lpoptions")}) {
        std::istringstream lines(ReadWhole(file));
        for (std::string line; name.empty() && std::getline(lines, line);) {
            if (line.starts_with("Default ")) {
                name = Trimmed(line.substr(8));
                // Only the first word is kept, as options may follow the printer name on the
                // Default line.
                name = name.substr(0, name.find(' '));
            }
        }
    }
    // The environment is consulted only when neither lpoptions file named a printer, PRINTER
    // before LPDEST.
    for (const char* variable : {"PRINTER", "LPDEST"}) {
        const char* value = std::getenv(variable);
        if (name.empty() && value != nullptr) {
            name = value;
        }
    }
    if (name.empty()) {
        return {};
    }
    // A name of the form queue/instance is looked up by its queue part alone.
    std::istringstream ppd(ReadWhole("/etc/cups/ppd/" + name.substr(0, name.find('/')) + ".ppd"));
    for (std::string line; std::getline(ppd, line);) {
        if (line.starts_with("*NickName:") || line.starts_with("*ModelName:")) {
            std::string model = Trimmed(line.substr(line.find(':') + 1));
            if (model.size() >= 2 && model.front() == '"' && model.back() == '"') {
                model = model.substr(1, model.size() - 2);
            }
            return name + " (driver " + model + ")";
        }
    }
    // Without a PPD file or a model line, the driver part stays empty.
    return name + " (driver )";
}

}  // namespace

void GatherComputerFacts(GeneralFacts& facts) {
    char host[256] = "";
    if (::gethostname(host, sizeof host - 1) == 0) {
        facts.computerName = host;
    }
    struct sysinfo system {};
    if (::sysinfo(&system) == 0) {
        // A mem_unit of 0 is taken as 1 byte; totalram times unit shifted right by 20 gives
        // megabytes.
        const unsigned long long unit = system.mem_unit == 0 ? 1 : system.mem_unit;
        facts.totalMemory = std::to_string(system.totalram * unit >> 20) + " Mb";
        facts.systemUpTime = ReportDuration(system.uptime);
    }
    std::istringstream meminfo(ReadWhole("/proc/meminfo"));
    for (std::string line; std::getline(meminfo, line);) {
        if (line.starts_with("MemAvailable:")) {
            // MemAvailable is given in kB, so shifting right by 10 gives megabytes; a kernel
            // without that line leaves freeMemory untouched.
            facts.freeMemory =
                std::to_string(std::strtoull(line.c_str() + 13, nullptr, 10) >> 10) + " Mb";
        }
    }
    // The disk that holds the running program (/proc/self/exe itself lies on /proc).
    char executable[4096];
    const ssize_t length = ::readlink("/proc/self/exe", executable, sizeof executable - 1);
    // The buffer is terminated for statvfs; on failure it becomes an empty string and the disk
    // figures are skipped.
    executable[length > 0 ? length : 0] = '\0';
    struct statvfs disk {};
    if (length > 0 && ::statvfs(executable, &disk) == 0) {
        constexpr double kGigabyte = 1024.0 * 1024.0 * 1024.0;
        const double block = static_cast<double>(disk.f_frsize);
        // f_blocks counts units of f_frsize bytes, and f_bavail is what unprivileged users may
        // still use; e.g. 2621440 blocks of 4096 bytes give "10.00 Gb".
        facts.totalDisk =
            TwoDecimals(static_cast<double>(disk.f_blocks) * block / kGigabyte) + " Gb";
        facts.freeDisk =
            TwoDecimals(static_cast<double>(disk.f_bavail) * block / kGigabyte) + " Gb";
    }
    facts.processor = Processor();
    facts.videoCard = VideoCard();
    facts.printer = Printer();
}

}  // namespace rudevudid::capture

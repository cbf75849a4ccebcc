#pragma once

#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "reporter/config/options/module_options.h"
#include "reporter/outputs/web/platform/internet_client.h"
#include "reporter/outputs/web/web_delivery.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery::testing {

// Options of a module that publishes nothing, for one delivery.
inline capture::TRurudoModuleOptions MakeOptions() {
    return capture::TRurudoModuleOptions("", false);
}

// `size` bytes that hold every byte value, CR LF pairs and a boundary-like run.
inline std::string BinaryBytes(std::size_t size, unsigned seed = 7) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    const std::string tricky = "\r\n-----------------------------0000\r\n";
    if (size > tricky.size() * 2) {
        bytes.replace(size / 2, tricky.size(), tricky);
    }
    return bytes;
}

// The progress updates a delivery made.
struct ProgressLog {
    std::vector<WebProgressUpdate> updates;
    WebProgressCallback Callback() {
        return [this](const WebProgressUpdate& update) { updates.push_back(update); };
    }
    bool ShowedText(int index) const {
        for (const auto& update : updates) {
            if (update.textIndex == index) {
                return true;
            }
        }
        return false;
    }
};

// Keeps the transport settings a test changes and puts them back, also when it fails.
class SettingsGuard {
  public:
    SettingsGuard() : saved(CurrentInternetSettings()) {}
    ~SettingsGuard() { CurrentInternetSettings() = saved; }

  private:
    InternetSettings saved;
};

inline std::string MakeFolder(const std::string& path) {
    ::mkdir(path.c_str(), 0755);
    return path;
}

}  // namespace rudevudid::delivery::testing

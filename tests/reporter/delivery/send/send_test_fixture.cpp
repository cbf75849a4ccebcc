#include "reporter/delivery/send/send_test_fixture.h"

#include <filesystem>

namespace rudevudid::delivery::testing {

std::vector<std::string> SendFlowTest::LeftInTemp() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(TempPath())) {
        if (entry.path().filename() != ".keep") {
            names.push_back(entry.path().filename());
        }
    }
    return names;
}

}  // namespace rudevudid::delivery::testing

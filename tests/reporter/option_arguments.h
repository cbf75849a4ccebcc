#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "reporter/config/options/option_lines.h"
#include "reporter/handling/pipeline/reporter_state.h"

namespace rudevudid::testing {

// The command line of the tests' failing programs: each NAME=value argument changes the running
// reporter's options (the rdopts form); the last other argument, returned, says what to do. An
// option line that does not apply ends the program with status 2 and the reason.
inline std::string ApplyOptionArguments(int argc, char** argv, const char* program) {
    std::string what;
    for (int i = 1; i < argc; ++i) {
        if (std::strchr(argv[i], '=') == nullptr) {
            what = argv[i];
            continue;
        }
        try {
            capture::ApplyOptionLine(*capture::TheReporter().moduleOptions, argv[i]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", program, error.what());
            std::exit(2);
        }
    }
    return what;
}

}  // namespace rudevudid::testing

// A program that reads the stored block from its own file and prints what it found: the options
// as rdopts prints them, preceded by the block's facts.
#include <iostream>

#include "reporter/config/options/module_options.h"
#include "reporter/config/options/option_lines.h"
#include "reporter/config/options/running_module.h"
#include "reporter/config/storage/stored_block.h"

using namespace rudevudid::capture;

int main() {
    TRurudoModuleOptionsEx options(TheRunningModule().fileName, false);
    const StoredOptionsResult result = LoadStoredOptions(TheRunningModule().fileName, options);
    std::cout << "found=" << result.found << "\n";
    std::cout << "error=" << result.error << "\n";
    std::cout << "version=" << result.block.version << "\n";
    std::cout << "compiled=" << UnixTimeFromDayCount(result.block.compilationTime) << "\n";
    std::cout << "leak=" << int{result.block.leakTrackingFlags} << ","
              << int{result.block.leakUseExecutableFlags} << "\n";
    std::cout << "password=" << CheckWordValid(result.block.checkWord, "") << "\n";
    std::cout << "debug=" << result.block.hasDebugPart << "," << result.block.debugData.size()
              << "\n";
    for (const auto& line : OptionsToLines(options)) {
        std::cout << line << "\n";
    }
    return result.found ? 0 : 1;
}

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "reporter/handling/log/entry_fields.h"
#include "reporter/outputs/sentry/sentry_modules.h"

namespace rudevudid::delivery {

// What a group of the call-stack table shows.
enum class StackGroupKind {
    kFailing,  // the thread that failed: its header starts with "*" (older reports have rows
               // without a header instead)
    kRunning,  // another thread running at the time: the first group, or one after an empty row
    kCalling,  // the saved stack of the thread that started the one before it
    kLeak,     // a group of leaked blocks ("+" header): where they were allocated
};

// One group of rows of a report's call-stack table.
struct StackGroup {
    StackGroupKind kind = StackGroupKind::kFailing;
    std::string header;            // the group's header row; empty when the table has none
    capture::ThreadHeader thread;  // read from the header of a thread group
    std::vector<std::vector<std::string>> rows;  // address, module, unit, class, procedure, line
};

// The groups of the call-stack part of a report, in the table's order. The first group is the
// one of the exception's address when it is the failing thread's or leaked blocks'.
std::vector<StackGroup> ReadStackGroups(std::string_view callStackPart);

// The rows of `group` as stack frames in the order crash services expect: the outermost call
// first and the failing one last (the reverse of the table). Inlined calls are frames of their
// own, at the address of the call that holds them. `mainName` is the program's file name.
nlohmann::ordered_json SentryFrames(const StackGroup& group,
                                    const std::vector<ReportModule>& modules,
                                    std::string_view mainName);

}  // namespace rudevudid::delivery

/*
 * Builds an exception's bug identifier: the type name is followed by the unit, class, procedure
 * and decimal line offset of each kKindLine stack entry of one thread. The Crc16 of that text is
 * returned as four upper-case hex digits.
 */
#include "reporter/handling/pipeline/bug_identifier.h"

#include <cstdio>

#include "reporter/base/codecs/crc16.h"

namespace rudevudid::capture {

std::string BugIdentifier(const std::string& typeName, const TRurudoStackList& stack,
                          std::uint32_t threadId) {
    std::string text = typeName;
    for (std::size_t i = 0; i < stack.size(); ++i) {
        const StackEntry& entry = stack[i];
        if (entry.kind != kKindLine || entry.threadId != threadId) {
            continue;
        }
        text += entry.unit;
        text += entry.className;
        text += entry.procedure;
        text += std::to_string(entry.lineOffset);
    }
    char digits[5];
    // Five bytes hold four digits and the terminator, which is enough for any 16-bit value.
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(Crc16(text)));
    return digits;
}

}  // namespace rudevudid::capture

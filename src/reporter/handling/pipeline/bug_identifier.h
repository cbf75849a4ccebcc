#pragma once

#include <cstdint>
#include <string>

#include "reporter/capture/stack/stack_entry.h"

namespace rudevudid::capture {

// The bug identifier of an exception: CRC-16/XMODEM of the type name followed, for every entry
// of `stack` that belongs to `threadId` and knows its line (kind 4), by its unit, class,
// procedure and line offset in decimal; four upper-case hexadecimal digits. Line offsets rather
// than line numbers keep the identifier when lines are added above a procedure.
std::string BugIdentifier(const std::string& typeName, const TRurudoStackList& stack,
                          std::uint32_t threadId);

}  // namespace rudevudid::capture

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rudevudid::capture {

class TRurudoModuleOptions;

// The shared options block lets the reporter instance of one module see options that another
// module of the same process changed at run time. It is a POSIX shared-memory object named after
// the process and the module: "/" + the process id as 8 upper-case hexadecimal digits + the
// module handle as 16 upper-case hexadecimal digits + "MODULE". Its content is an int32 size
// (counting its own 4 bytes) followed by the data: one byte 1 and the saved options when a
// module has published its options, one byte 0 when it has not.

std::string SharedOptionsBlockName(uint32_t processId, uintptr_t moduleHandle);

// Replaces the block's content with `data`, creating the block (readable and writable by this
// user only) when missing. Throws std::runtime_error when the block cannot be written.
void PublishSharedOptions(uint32_t processId, uintptr_t moduleHandle, std::string_view data);

// The reporter's start: the running module's block with one data byte 0 (nothing published).
void CreateSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// The data of a block (after its size field), or nothing when the block is missing, shorter
// than its size field says, or has an impossible size.
std::optional<std::string> ReadSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// Removes the block's name; shared-memory objects outlive the process on this system, so the
// reporter's shutdown removes its own. Does nothing when there is none.
void RemoveSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// Removes the blocks of every module of the process: before the process ends, also those of
// the libraries that forward to the program's reporter and published options at run time.
void RemoveSharedOptionsBlocksOfProcess(uint32_t processId);

// When another module's block exists and its first data byte is not 0, loads the options that
// follow it into `options` and answers true. A block that cannot be read changes nothing; a
// block whose options cannot be loaded leaves the options at their defaults.
bool LoadSharedOptions(uint32_t processId, uintptr_t moduleHandle, TRurudoModuleOptions& options);

}  // namespace rudevudid::capture

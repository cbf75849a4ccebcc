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

// Every local user sees the names, and may put an object under one before the block is made:
// a block counts only when it is a plain file of this process's user that no one else can
// write. Anything else under the name is never written into nor read.

// Replaces the block's content with `data`, creating the block new (mode 0600) when missing,
// or updating this user's own block. Throws std::runtime_error when the block cannot be
// written, and when the name is taken by an object that is not this user's own.
void PublishSharedOptions(uint32_t processId, uintptr_t moduleHandle, std::string_view data);

// The reporter's start: the running module's block with one data byte 0 (nothing published).
// Throws as PublishSharedOptions does.
void CreateSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// The data of a block (after its size field), or nothing when the block is missing, is not
// this user's own, is shorter than its size field says, or has an impossible size.
std::optional<std::string> ReadSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// Removes the block's name; shared-memory objects outlive the process on this system, so the
// reporter's shutdown removes its own. Does nothing when there is none.
void RemoveSharedOptionsBlock(uint32_t processId, uintptr_t moduleHandle);

// Removes this user's blocks of every module of the process: before the process ends, also
// those of the libraries that forward to the program's reporter and published options at run
// time.
void RemoveSharedOptionsBlocksOfProcess(uint32_t processId);

// Removes this user's blocks whose process no longer exists: a program killed outright (SIGKILL,
// the out-of-memory killer) leaves its blocks behind, and nothing else would ever remove them. A
// block whose process id now belongs to a live process, of this user or another, is kept; other
// users' blocks are never touched.
void RemoveStaleSharedOptionsBlocks();

// When another module's block exists and its first data byte is not 0, loads the options that
// follow it into `options` and answers true. A block that cannot be read changes nothing; a
// block whose options cannot be loaded leaves the options at their defaults.
bool LoadSharedOptions(uint32_t processId, uintptr_t moduleHandle, TRurudoModuleOptions& options);

}  // namespace rudevudid::capture

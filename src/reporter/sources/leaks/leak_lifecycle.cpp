// Where the leak report begins and ends. It counts what the program allocates from its own
// static constructors on: the reporter starts at priority 101, and right after it (102) the
// blocks of the libraries and the reporter are left out. The leak processing runs at the end of
// the process: after the program's and its libraries' static objects are gone (they are
// destroyed before the program's destructor functions run) and before the reporter's own
// shutdown (priority 101), whose report it still needs.

#include <dlfcn.h>

#include <map>
#include <utility>
#include <vector>

#include "reporter/sources/leaks/leak_manager.h"
#include "reporter/sources/leaks/memory_errors.h"

namespace rudevudid::leaks {
namespace {

// More groups than this make a report nobody reads; the first ones in allocation order stay.
constexpr std::size_t kMostLeakedBlocks = 1025;

struct Collection {
    std::size_t blocks = 0;
    std::map<std::pair<std::uintptr_t, std::uint64_t>, std::size_t> groupOf;
    std::vector<capture::LeakGroup> groups;
};

// Groups the blocks allocated by the same call with the same size, in allocation order.
void Collect(const std::vector<BlockHeader*>& blocks, void* context) {
    auto& collection = *static_cast<Collection*>(context);
    for (const BlockHeader* block : blocks) {
        if (block->stack[0] == 0) {
            continue;
        }
        if (collection.blocks++ == kMostLeakedBlocks) {
            break;
        }
        const auto key = std::make_pair(block->stack[0], block->size);
        const auto [found, added] = collection.groupOf.emplace(key, collection.groups.size());
        if (added) {
            capture::LeakGroup group;
            group.type = "Data";
            for (const std::uintptr_t address : block->stack) {
                if (address == 0) {
                    break;
                }
                group.stack.push_back(address);
            }
            collection.groups.push_back(std::move(group));
        }
        capture::LeakGroup& group = collection.groups[found->second];
        group.size += block->size;
        ++group.count;
    }
}

// A block that the program's own code allocated. Only those are returned at the end: the
// libraries' destructor functions run after this one and may still use blocks of theirs.
bool AllocatedByTheProgram(const BlockHeader& block) {
    Dl_info program{};
    Dl_info caller{};
    return dladdr(reinterpret_cast<void*>(&AllocatedByTheProgram), &program) != 0 &&
           dladdr(reinterpret_cast<void*>(block.stack[0]), &caller) != 0 &&
           caller.dli_fbase == program.dli_fbase;
}

[[gnu::constructor(102)]] void LeaveOutStartUpBlocks() {
    if ((LeakTrackingFlags() & kLeakTrackingOn) != 0) {
        LeaveOutLiveBlocks();
    }
}

[[gnu::destructor(102)]] void ReportLeakedBlocks() {
    const std::uint8_t flags = LeakTrackingFlags();
    if ((flags & kLeakTrackingOn) == 0) {
        return;
    }
    StopTracking();
    Collection collection;
    WithLiveBlocks(Collect, &collection);
    capture::ReportLeaks(collection.groups);
    if ((flags & kLeakFreeAllLeaks) != 0) {
        ReleaseLiveBlocks(AllocatedByTheProgram);
    }
}

}  // namespace
}  // namespace rudevudid::leaks

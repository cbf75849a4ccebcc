#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rudevudid::capture {

// The readable-memory test: every read of foreign memory (stacks, code behind a return address)
// asks it first. Not thread-safe: one trace at a time.
class ReadableMemory {
  public:
    virtual ~ReadableMemory() = default;

    // True when the regions of the address space that hold [address, address + size) are all
    // mapped readable and follow each other without a gap. A size of 0 is readable.
    virtual bool IsReadable(std::uintptr_t address, std::size_t size) = 0;

    // Copies `size` bytes at `address` into `out`; false, without a fault, when any of them
    // cannot be read (memory unmapped since the test, a module unloaded during a trace).
    virtual bool Read(std::uintptr_t address, void* out, std::size_t size) = 0;
};

// The own process's memory: regions from /proc/self/maps, read once and kept (a trace asks per
// slot and must stay cheap); reads through process_vm_readv, page by page, so that stale
// regions fail instead of faulting. Pages once read are kept until the next Refresh.
class ProcessMemory final : public ReadableMemory {
  public:
    ProcessMemory();
    ~ProcessMemory() override;

    // Reads the regions again (call before each trace).
    void Refresh();

    bool IsReadable(std::uintptr_t address, std::size_t size) override;
    bool Read(std::uintptr_t address, void* out, std::size_t size) override;

  private:
    struct Regions;
    std::unique_ptr<Regions> regions_;
};

}  // namespace rudevudid::capture

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace rudevudid::capture {

// The general registers of the failing thread on x86-64, in this order.
enum CpuRegister : std::size_t {
    kRax,
    kRbx,
    kRcx,
    kRdx,
    kRsi,
    kRdi,
    kRbp,
    kRsp,
    kR8,
    kR9,
    kR10,
    kR11,
    kR12,
    kR13,
    kR14,
    kR15,
    kRip,
    kCpuRegisterCount
};
using CpuRegisters = std::array<std::uint64_t, kCpuRegisterCount>;

}  // namespace rudevudid::capture

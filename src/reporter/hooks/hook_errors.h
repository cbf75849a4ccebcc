#pragma once

#include <stdexcept>
#include <string>

namespace rudevudid::capture {

// Base class of every failure of routine hooking; the message names the routine.
class EHookError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The routine to hook is missing (a null address).
class EProcNull : public EHookError {
  public:
    explicit EProcNull(const std::string& routineName);
};

// A module in a shared system area that cannot be patched per process. Linux has no such area,
// so hooking here never raises it; callers that catch it keep working unchanged.
class ESharedArea : public EHookError {
  public:
    explicit ESharedArea(const std::string& moduleFileName);
};

// The routine could not be hooked: its first instructions cannot be moved, no trampoline could
// be placed within reach, or its code could not be made writable. Nothing was changed.
class EHookingError : public EHookError {
  public:
    explicit EHookingError(const std::string& routineName);
};

}  // namespace rudevudid::capture

#pragma once

#include <cstdint>
#include <string>

#include "reporter/capture/stack/stack_entry.h"
#include "reporter/handling/pipeline/exception_request.h"

namespace rudevudid::capture {

class ModuleRegistry;
class TRurudoModuleOptionsEx;

// The exception being handled, handed to every event listener. Valid only during the event
// call; the pointers are the handling's own objects and are never null while it runs.
struct TRurudoExceptionRecord {
    const RaisedException* raisedObject = nullptr;
    std::uintptr_t raiseAddress = 0;
    std::uint32_t threadId = 0;
    const TRurudoStackList* callStack = nullptr;
    ModuleRegistry* modules = nullptr;
    std::string reportText;
    TRurudoModuleOptionsEx* options = nullptr;
    bool handled = false;  // the program's own code had caught it
};

}  // namespace rudevudid::capture

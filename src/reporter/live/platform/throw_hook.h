#pragma once

#include <cstdint>

// The throw hook's two halves. The platform's entry (throw_hook_x86_64.cpp) takes the place of
// the C++ runtime's __cxa_throw: it saves the throw's arguments, calls RudevuDidRecordThrow with
// them and with what only it can see (the return address into the throwing code, that code's
// frame pointer and the stack slot above the return address), then jumps to the function it
// answers, so that the runtime's __cxa_throw returns to the throwing code directly and the hook
// adds no frame for the unwinder to look up.
extern "C" [[gnu::visibility("hidden")]] void* RudevuDidRecordThrow(void* object, void* type,
                                                                    std::uintptr_t throwReturn,
                                                                    std::uintptr_t callerFrame,
                                                                    std::uintptr_t stackPosition);

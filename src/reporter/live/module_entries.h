#pragma once

#include <cstdint>

#include "reporter/handling/pipeline/listeners.h"

// The entries through which the modules of one process that carry the reporter reach each other.
// Every such module exports them (rudevudid_link does); the executable's are the ones a
// forwarding library calls, and a library's event entries are the ones the executable's
// reporter calls for an exception that happened in that library.

extern "C" {

// Records a throw of a forwarding library for the program's reporter, as the program's own throw
// hook does: the thrown object, its std::type_info, the return address into the throwing code,
// that code's frame pointer and the stack slot above the return address.
void RudevuDid_CallGeneralRaise(void* object, const void* type, std::uintptr_t throwReturn,
                                std::uintptr_t callerFrame, std::uintptr_t stackPosition);
using RudevuDidRaiseEntry = void (*)(void*, const void*, std::uintptr_t, std::uintptr_t,
                                     std::uintptr_t);

// The event entries (listeners.h): each runs this module's own listeners and process-wide
// handlers with the record.
void RudevuDid_ExceptionNotifyEvent(const RudevuDidExceptionRecord* record, std::uint8_t* handle);
void RudevuDid_HandledExceptionNotifyEvent(const RudevuDidExceptionRecord* record,
                                           std::uint8_t* handle);
void RudevuDid_ExceptionActionNotifyEvent(const RudevuDidExceptionRecord* record,
                                          std::int32_t action, std::uint8_t* execute);
void RudevuDid_ExceptionErrorNotifyEvent(const RudevuDidExceptionRecord* record,
                                         std::int32_t action, std::uint8_t* retry);
void RudevuDid_CustomDataRequestEventEx(const RudevuDidExceptionRecord* record,
                                        RudevuDidModuleTextList* lines);
void RudevuDid_AttachedFilesRequestEvent(const RudevuDidExceptionRecord* record,
                                         RudevuDidModuleTextList* files);
void RudevuDid_CustomButtonClickEvent(const RudevuDidExceptionRecord* record,
                                      std::uint8_t* closeDialog);
}

#pragma once

// What a program that carries the reporter may call. All entries are exported from the program
// file, so that libraries of the process reach the executable's reporter.

extern "C" {

// Hands an exception that the program caught to the reporter (an application's central
// exception handler calls it). `exceptionObject` is the thrown object, or null for the exception
// that the calling thread is handling (call it inside the catch block); `address` is where it
// was raised, or null for the address recorded at its throw; `channelHint` 0 automatic,
// 1 console when the program is a console program, 2 web; `module` is unused here. Reports the
// exception with the call stack recorded where it was thrown. Answers 1 (pass-on: the program's
// standard handler is to run) or 0 (handled). Thread-safe; one exception at a time.
// Modules of earlier versions call it by name, so it stays as it is; new code calls
// rudevudid_report_current_exception of <rudevudid/rudevudid.h>.
int ExceptionManager(void* exceptionObject, void* address, unsigned char channelHint, void* module);

// Thread registry entries for libraries that start or end threads themselves: the calling
// thread gets a record (with its stack base), or loses it.
void RudevuDid_CallCreateThread();
void RudevuDid_CallExitThread();
}

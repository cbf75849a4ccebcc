#pragma once

namespace rudevudid::live {

// The terminate handler covers the ways into std::terminate that the raise hook does not see:
// a rethrow or std::rethrow_exception that nothing catches, an exception leaving a noexcept
// function or a destructor during unwinding, a call of std::terminate. It reports the current
// exception (scanning the throw's stack when it is still whole, else with the stack recorded at
// the throw), then ends the program with exit code 1; an exception passed on runs the previous
// handler. A thread's uncaught exception ends only its thread: see ReportThreadException.
void InstallTerminateHandler();
void RemoveTerminateHandler();

}  // namespace rudevudid::live

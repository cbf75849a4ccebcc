#pragma once

namespace rudevudid::live {

// The terminate handler covers the ways into std::terminate that the raise hook does not see:
// a rethrow or std::rethrow_exception that nothing catches, an exception leaving a noexcept
// function or a destructor during unwinding, a call of std::terminate. It reports the current
// exception (with the stack recorded at its throw when this thread threw it), then ends the
// thread as an uncaught exception does; an exception passed on runs the previous handler.
void InstallTerminateHandler();
void RemoveTerminateHandler();

}  // namespace rudevudid::live

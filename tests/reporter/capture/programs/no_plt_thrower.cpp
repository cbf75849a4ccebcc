// Built with -fno-plt: its call of __cxa_throw is the 6-byte `call [rip+disp]` through the GOT,
// not a 5-byte direct call.
#include <stdexcept>

extern "C" [[gnu::noinline]] void ThrowThroughTheGot() {
    throw std::runtime_error("Thrown through the GOT.");
}

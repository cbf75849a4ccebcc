#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace rudevudid::capture {

// The calling thread's stack: its lowest address and its size.
struct CurrentStack {
    std::uintptr_t low = 0;
    std::size_t size = 0;
};

inline CurrentStack CurrentStackBounds() {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    void* low = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attributes, &low, &size);
    pthread_attr_destroy(&attributes);
    return {reinterpret_cast<std::uintptr_t>(low), size};
}

// The top (highest address) of the calling thread's stack, where a trace of it ends.
inline std::uintptr_t CurrentStackTop() {
    const CurrentStack stack = CurrentStackBounds();
    return stack.low + stack.size;
}

}  // namespace rudevudid::capture

#include "reporter/base/platform/loaded_library.h"

#include <dlfcn.h>

#include <utility>

namespace rudevudid::capture {

LoadedLibrary LoadedLibrary::Load(const char* file) {
    return LoadedLibrary(dlopen(file, RTLD_NOW | RTLD_LOCAL));
}

LoadedLibrary LoadedLibrary::IfLoaded(const std::string& file) {
    // RTLD_NOLOAD only finds what is loaded already; the reference it takes is given back with
    // this object.
    return LoadedLibrary(dlopen(file.empty() ? nullptr : file.c_str(), RTLD_LAZY | RTLD_NOLOAD));
}

LoadedLibrary::LoadedLibrary(LoadedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)) {}

LoadedLibrary& LoadedLibrary::operator=(LoadedLibrary&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
}

LoadedLibrary::~LoadedLibrary() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* LoadedLibrary::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace rudevudid::capture

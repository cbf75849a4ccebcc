#pragma once

#include <string>

namespace rudevudid::capture {

// A shared library opened through the dynamic linker, given back when this object goes.
class LoadedLibrary {
  public:
    // Loads `file` with every symbol bound now and kept to itself (no other library binds to it).
    static LoadedLibrary Load(const char* file);
    // The object `file` only when it is loaded already (empty: the program itself); loads
    // nothing.
    static LoadedLibrary IfLoaded(const std::string& file);

    LoadedLibrary() = default;
    LoadedLibrary(LoadedLibrary&& other) noexcept;
    LoadedLibrary& operator=(LoadedLibrary&& other) noexcept;
    ~LoadedLibrary();

    explicit operator bool() const { return handle_ != nullptr; }

    // The address of the symbol `name`, as the object and its dependencies define it; nullptr
    // when there is none.
    void* Symbol(const char* name) const;

    // Sets `function` to the symbol `name`; false when there is none. Callers that need a whole
    // set chain these with && and use none of it unless every one was found.
    template <typename Function>
    bool Bind(Function& function, const char* name) const {
        function = reinterpret_cast<Function>(Symbol(name));
        return function != nullptr;
    }

  private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}

    void* handle_ = nullptr;
};

}  // namespace rudevudid::capture

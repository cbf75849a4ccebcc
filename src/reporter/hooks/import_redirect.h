#pragma once

#include <string>
#include <vector>

namespace rudevudid::capture {

// A redirected import slot, kept to write the replaced address back at shutdown.
struct TSaveDLLProc {
    std::string module;      // file name of the module whose slot was changed
    std::string importName;  // library name, ".", function name
    const void* replaced;    // what the slot held
    const void** slot;
};

// Redirects the imports of `function` from `library` (a loaded library's file name, such as
// "libc.so.6") in the modules named (file names, such as "libfoo.so.1"; the program itself by
// its executable's file name) to `replacement`: every GOT slot of those modules that is bound to
// that symbol (through DT_JMPREL or DT_RELA relocations) and holds the function's address, or
// still its lazy-binding stub, is overwritten, relocation-read-only pages included. Gives the
// function's address through `original` (null when the library or function is not loaded).
// True when any slot was changed. Thread-safe.
bool RedirectImport(const std::vector<std::string>& modules, const std::string& library,
                    const std::string& function, const void* replacement, const void** original);

// Writes every redirected slot back, the last changed first.
void RestoreRedirectedImports();

}  // namespace rudevudid::capture

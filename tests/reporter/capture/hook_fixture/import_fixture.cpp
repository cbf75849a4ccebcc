// A small library whose import of getpid the import-redirection test rewrites.

#include <unistd.h>

extern "C" int ImportFixtureProcessId() {
    return getpid();
}

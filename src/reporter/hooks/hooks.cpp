/*
 * Ties every way of hooking to the reporter's shutdown through one step that undoes imports,
 * virtual methods and routines in turn.
 */
#include "reporter/hooks/hooks.h"

#include "reporter/handling/pipeline/reporter_lifecycle.h"
#include "reporter/hooks/import_redirect.h"
#include "reporter/hooks/routine_hook.h"
#include "reporter/hooks/virtual_method_hook.h"

namespace rudevudid::capture {

void RestoreAllHooks() {
    RestoreRedirectedImports();
    HookedMethods().RestoreAll();
    RestoreHookedRoutines();
}

void RestoreHooksAtShutdown() {
    // A function-local static is initialised once, even with concurrent callers, so the step is
    // added only on the first call.
    static const bool added = (AddShutdownStep(RestoreAllHooks), true);
    static_cast<void>(added);
}

}  // namespace rudevudid::capture

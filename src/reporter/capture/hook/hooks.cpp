/*
 * Undoes all hooking in one call and can register that call once with the reporter's shutdown
 * sequence.
 */
#include "reporter/capture/hook/hooks.h"

#include "reporter/capture/hook/import_redirect.h"
#include "reporter/capture/hook/routine_hook.h"
#include "reporter/capture/hook/virtual_method_hook.h"
#include "reporter/capture/pipeline/reporter_lifecycle.h"

namespace rudevudid::capture {

void RestoreAllHooks() {
    RestoreRedirectedImports();
    HookedMethods().RestoreAll();
    RestoreHookedRoutines();
}

void RestoreHooksAtShutdown() {
    // A function-local static is initialized only once, so however often this runs, the step is
    // added a single time.
    static const bool added = (AddShutdownStep(RestoreAllHooks), true);
    static_cast<void>(added);
}

}  // namespace rudevudid::capture

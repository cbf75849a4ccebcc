#include "reporter/capture/hook/hooks.h"

#include "reporter/capture/hook/import_redirect.h"
#include "reporter/capture/hook/routine_hook.h"
#include "reporter/capture/hook/virtual_method_hook.h"

namespace rudevudid::capture {

void RestoreAllHooks() {
    RestoreRedirectedImports();
    HookedMethods().RestoreAll();
    RestoreHookedRoutines();
}

}  // namespace rudevudid::capture

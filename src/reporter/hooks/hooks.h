#pragma once

namespace rudevudid::capture {

// The reporter's shutdown step of hooking ("RDHook.Done"): redirected imports are written back,
// then hooked virtual methods, then hooked routines, each the last changed first. Hooking may
// start again afterwards.
void RestoreAllHooks();

// Called by each way of hooking before its first change: from then on the reporter's shutdown
// restores all hooks, since the replacements may belong to code that is unloaded by then.
void RestoreHooksAtShutdown();

}  // namespace rudevudid::capture

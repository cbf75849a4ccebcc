#pragma once

namespace rudevudid::capture {

// The reporter's shutdown step of hooking ("RDHook.Done"): redirected imports are written back,
// then hooked virtual methods, then hooked routines, each the last changed first. Hooking may
// start again afterwards.
void RestoreAllHooks();

}  // namespace rudevudid::capture

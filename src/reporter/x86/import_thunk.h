#pragma once

namespace rudevudid::capture {

// The import-thunk rule: an address whose code is an indirect jump through a memory slot (a PLT
// entry, `FF 25` = jmp [rip+disp32], optionally after endbr64 and a bnd prefix) stands for the
// address stored in that slot, when the code and the slot can be read; any other address stands
// for itself. Used wherever an address may be an import jump rather than the routine itself.
// Note that a lazily bound slot not yet called through holds the PLT's resolver stub.
const void* ResolveImportThunk(const void* address);

}  // namespace rudevudid::capture

// The x86-64 entry of the throw hook (throw_hook.h), for the System V calling convention.

#include "reporter/live/platform/throw_hook.h"

#if !defined(__x86_64__)
#error "The throw hook has an entry for x86-64 only."
#endif

// The type is declared as the compiler itself declares the function: a void pointer. Three
// pushes keep the stack 16-byte aligned for the call; the arguments are restored and the
// runtime's __cxa_throw is entered by a jump, so that it returns to the throwing code directly.
extern "C" [[gnu::naked]] void __cxa_throw(void*, void*, void (*)(void*)) {
    asm("push %rdi\n\t"
        "push %rsi\n\t"
        "push %rdx\n\t"
        "mov 24(%rsp), %rdx\n\t"
        "mov %rbp, %rcx\n\t"
        "lea 32(%rsp), %r8\n\t"
        "call RudevuDidRecordThrow\n\t"
        "pop %rdx\n\t"
        "pop %rsi\n\t"
        "pop %rdi\n\t"
        "jmp *%rax\n\t");
}

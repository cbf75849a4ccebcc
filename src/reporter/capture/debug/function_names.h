#pragma once

#include <string>
#include <string_view>

namespace rudevudid::capture {

// A symbol name made readable and split the way call-stack entries show it.
struct FunctionName {
    std::string className;  // innermost enclosing scope of a C++ name; empty for C names
    std::string procedure;
};

// Demangles `symbol` (Itanium C++ ABI) and splits it: the parameter list, a trailing
// qualifier and the return type of a template are dropped, the last "::" outside template
// brackets divides scope and name, and the scope's own last part becomes the class. Symbol
// tables do not say whether a scope is a class or a namespace, so a namespace function shows
// its namespace there. Names that are not mangled are plain procedures.
FunctionName SplitSymbolName(const char* symbol);

// Whether `symbol` (as stored, mangled for C++) is the reporter's own code: a C++ name in its
// namespace, or one of its C entries ("RudevuDid..." and "ExceptionManager", with their
// compiler-made parts such as ".cold"). A program whose reporter was built without line tables
// knows its code by such symbols alone, and the reporter keeps out of its own call stacks.
bool IsReporterSymbol(std::string_view symbol);

}  // namespace rudevudid::capture

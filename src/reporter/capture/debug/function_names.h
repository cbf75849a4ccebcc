#pragma once

#include <string>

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

}  // namespace rudevudid::capture

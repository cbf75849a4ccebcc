#pragma once

#include <string>
#include <typeinfo>
#include <vector>

namespace rudevudid::capture {

// The class of the report that a hanging main thread gets.
inline constexpr const char* kFrozenApplicationClassName = "EFrozenApplication";

// The class of a C++ exception followed by its base classes, as the runtime type information
// gives them: the class first, then each base depth-first in declaration order, every name
// demangled ("std::runtime_error", "app::DatabaseError"). Exception filters match along this
// list. A type without class information (a thrown int) gives just its own name.
std::vector<std::string> ExceptionClassAncestry(const std::type_info& type);

// The demangled name of a type, or its mangled name when it cannot be demangled.
std::string DemangledTypeName(const std::type_info& type);

}  // namespace rudevudid::capture

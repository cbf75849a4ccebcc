/*
 * Lists a C++ type's class and all of its bases by walking the Itanium ABI type_info objects. Each
 * name is demangled with abi::__cxa_demangle, and the mangled name is kept when demangling fails.
 */
#include "reporter/config/options/exception_class_names.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace rudevudid::capture {
namespace {

// Each name is pushed before the depth test. A chain cut at depth 65 still lists that level's own
// name, but none of its bases.
void CollectAncestry(const std::type_info& type, std::vector<std::string>& names, int depth) {
    names.push_back(DemangledTypeName(type));
    if (depth > 64) {
        return;  // no real hierarchy is this deep; a damaged one must not loop
    }
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type)) {
        CollectAncestry(*single->__base_type, names, depth + 1);
        return;
    }
    // Every listed base is followed, so a base reached along two paths, as in a diamond, appears
    // in the list twice.
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type)) {
        for (unsigned int i = 0; i < multiple->__base_count; ++i) {
            CollectAncestry(*multiple->__base_info[i].__base_type, names, depth + 1);
        }
    }
}

}  // namespace

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns malloc'd memory. The unique_ptr with std::free releases it on every
    // path, including when the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) {
        return demangled.get();
    }
    return type.name();
}

std::vector<std::string> ExceptionClassAncestry(const std::type_info& type) {
    std::vector<std::string> names;
    CollectAncestry(type, names, 0);
    return names;
}

}  // namespace rudevudid::capture

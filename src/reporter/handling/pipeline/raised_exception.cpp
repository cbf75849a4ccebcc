#include "reporter/handling/pipeline/raised_exception.h"

#include <cstring>

#include "reporter/config/options/exception_class_names.h"

namespace rudevudid::capture {

RaisedException DescribeThrownObject(const std::type_info* type, void* object) {
    RaisedException described;
    if (type == nullptr) {
        described.isException = false;
        described.typeName = "Unknown exception type";
        return described;
    }
    described.typeName = DemangledTypeName(*type);
    described.ancestry = ExceptionClassAncestry(*type);
    // The runtime's own catch test: adjusts the pointer to the std::exception base when the
    // thrown type has one.
    void* adjusted = object;
    if (object != nullptr && typeid(std::exception).__do_catch(type, &adjusted, 1)) {
        described.message = static_cast<const std::exception*>(adjusted)->what();
    }
    return described;
}

void* ThrownObjectOf(const std::exception_ptr& exception) {
    // libstdc++ keeps exactly the thrown object's address in an exception pointer.
    static_assert(sizeof(std::exception_ptr) == sizeof(void*));
    void* object = nullptr;
    std::memcpy(&object, static_cast<const void*>(&exception), sizeof object);
    return object;
}

RaisedException DescribeException(const std::exception_ptr& exception) {
    if (!exception) {
        return DescribeThrownObject(nullptr, nullptr);
    }
    return DescribeThrownObject(exception.__cxa_exception_type(), ThrownObjectOf(exception));
}

}  // namespace rudevudid::capture

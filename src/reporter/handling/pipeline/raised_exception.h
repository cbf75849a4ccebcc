#pragma once

#include <exception>
#include <typeinfo>

#include "reporter/handling/pipeline/exception_request.h"

namespace rudevudid::capture {

// Names a thrown C++ object: its demangled type and base classes, and what() when it is a
// std::exception. `object` is the thrown object as the runtime holds it. A null type gives
// "Unknown exception type". Does not throw or rethrow.
RaisedException DescribeThrownObject(const std::type_info* type, void* object);

// The thrown object held by an exception pointer (its address, as the runtime allocated it),
// or null for an empty pointer.
void* ThrownObjectOf(const std::exception_ptr& exception);

// The same for the object of an exception pointer.
RaisedException DescribeException(const std::exception_ptr& exception);

}  // namespace rudevudid::capture

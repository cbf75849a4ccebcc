#pragma once

#include <stdexcept>
#include <string>

namespace rudevudid::capture {

// A value that cannot be converted or assigned, such as an options object assigned from nothing.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A name that no option has in the line form of the options (option_lines.h): unknown, or an
// index out of range.
class EUnknownOptionName : public EConvertError {
  public:
    using EConvertError::EConvertError;
};

// A broken precondition of the reporter's interface, such as asking for the module's options
// before the reporter runs. The message is the text the caller needs to fix the program.
class EAssertionFailed : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Options data that cannot be read: a stream or stored block that ends early, holds a count
// beyond its data, has an unknown version or does not inflate.
class EOptionsFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace rudevudid::capture

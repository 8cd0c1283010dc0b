#pragma once

#include <stdexcept>

namespace vellor {

// Base of every error this system raises; the message is the text shown to the operator.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UnsupportedError : public Error { public: using Error::Error; };
class StateError : public Error { public: using Error::Error; };
class FormatError : public Error { public: using Error::Error; };
class RangeError : public Error { public: using Error::Error; };
class MissingValueError : public Error { public: using Error::Error; };
class FileSystemError : public Error { public: using Error::Error; };
class DecodingError : public Error { public: using Error::Error; };
class XmlError : public Error { public: using Error::Error; };

}  // namespace vellor

// The typed errors of the system; each message is the text shown to the operator.
#pragma once

#include <stdexcept>
#include <string>

namespace vellor {

// Base of every error this system raises; the message is the text shown to the operator.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class UnsupportedError : public Error {
 public:
  using Error::Error;
};
class PasswordProtectedError : public UnsupportedError {
 public:
  using UnsupportedError::UnsupportedError;
};
class LegacyWorkbookError : public UnsupportedError {
 public:
  using UnsupportedError::UnsupportedError;
};
class StateError : public Error {
 public:
  using Error::Error;
};
class FormatError : public Error {
 public:
  using Error::Error;
};
class RangeError : public Error {
 public:
  using Error::Error;
};
// Input beyond one of the fixed limits (table cells, part sizes, text lengths).
class LimitError : public RangeError {
 public:
  using RangeError::RangeError;
};
class MissingValueError : public Error {
 public:
  using Error::Error;
};
class FileSystemError : public Error {
 public:
  using Error::Error;
  FileSystemError(const std::string& message, int osError) : Error(message), _osError(osError) {}
  // The system's error number (errno) behind the failure; 0 when there is none.
  int osError() const { return _osError; }

 private:
  int _osError = 0;
};
// A file that cannot be replaced because another program holds it open (Windows refuses to
// replace a file that Excel has open).
class FileInUseError : public FileSystemError {
 public:
  using FileSystemError::FileSystemError;
};
// Text that was to be UTF-8 and is not (a delimited file saved in another encoding, or in UTF-16).
class TextEncodingError : public FileSystemError {
 public:
  using FileSystemError::FileSystemError;
};
class DecodingError : public Error {
 public:
  using Error::Error;
};
class XmlError : public Error {
 public:
  using Error::Error;
};

}  // namespace vellor

// Exception classes of the shell extension. Messages are UTF-8.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
};

// Stream failures (reads past the end, unsupported operations).
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

// A ZIP archive that cannot be read.
class EZipException : public Exception {
public:
  using Exception::Exception;
};

// A picture that cannot be decoded or drawn.
class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};

// A registry key or value that cannot be written.
class EOleRegistrationError : public Exception {
public:
  using Exception::Exception;
};

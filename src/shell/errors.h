#pragma once
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hvl {

// A condition the user must act on; shown on the status line by its message.
class UserErrorException : public std::runtime_error {
 public:
  UserErrorException(std::int32_t code, const std::string& text);
};

// An internal failure; ends the program when it reaches a reporter.
class SysErrorException : public std::runtime_error {
 public:
  SysErrorException(std::int32_t code, const std::string& text);
};

// Call only inside a catch handler: shows the exception being handled on the status line and,
// for system failures, requests the exit SYSTEM ERROR. Never throws.
void lf_reportCurrentException(std::string_view label) noexcept;

// The message of a stored exception; "unknown exception" for one that is not a std::exception.
std::string gf_exceptionText(const std::exception_ptr& failure);

}  // namespace hvl

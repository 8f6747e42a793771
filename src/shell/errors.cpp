/*
 * Turns exceptions into text for the status line and decides which of them end the program. The
 * constructors put the code into the message once, so the reporter and gf_exceptionText need only
 * what(). The reporter sorts the exception in flight by type: user errors and formatting errors
 * are only shown, while other standard exceptions also request an exit.
 */
#include "shell/errors.h"

#include <exception>
#include <new>

#include "platform/format.h"
#include "shell/exit_request.h"
#include "shell/status_line.h"

namespace hvl {
namespace {

std::string userMessage(std::int32_t code, const std::string& text) {
  // Code 99 leaves the text bare; code 12 with "No file" gives "12: No file".
  return code == 99 ? text : hvl::format("{}: ", code) + text;
}

}  // namespace

UserErrorException::UserErrorException(std::int32_t code, const std::string& text)
    : std::runtime_error(userMessage(code, text)) {}

SysErrorException::SysErrorException(std::int32_t code, const std::string& text)
    : std::runtime_error(hvl::format("sys error {}: ", code) + text) {}

void lf_reportCurrentException(std::string_view label) noexcept {
  const auto systemFailure = [label](const std::exception& e) {
    gf_showError(hvl::format("{}: {}", label, e.what()));
    gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
  };
  try {
    try {
      // Rethrows the exception being handled; with none in flight this would call std::terminate.
      throw;
    } catch (const UserErrorException& e) {
      // Must stay ahead of the std::runtime_error handler: that is its base class, and would
      // request an exit.
      gf_showError(e.what());
    } catch (const hvl::format_error& e) {
      gf_showError(std::string("std::format error: ") + e.what());
    } catch (const std::bad_alloc& e) {
      systemFailure(e);
    } catch (const std::out_of_range& e) {
      systemFailure(e);
    } catch (const std::runtime_error& e) {
      systemFailure(e);
    } catch (const std::exception& e) {
      systemFailure(e);
    } catch (...) {
      gf_showError("Unknown exception");
    }
  } catch (...) {
    // Reporting itself failed (out of memory while formatting, a thread that could not start):
    // nothing is left to report it with.
  }
}

std::string gf_exceptionText(const std::exception_ptr& failure) {
  try {
    // Needs a non-null pointer, as std::rethrow_exception does.
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace hvl

// Failures of the velmara command: one line for stderr and the exit status.
#pragma once

#include <stdexcept>
#include <string>

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class ToolError : public std::runtime_error {
 public:
  ToolError(int status, const std::string& message) : std::runtime_error(message), status(status) {}
  int status;
};

// Something wrong with a file, the module or the work itself.
[[noreturn]] inline void Fail(const std::string& message) { throw ToolError(kExitFailure, message); }
// Something wrong with the command line.
[[noreturn]] inline void UsageFail(const std::string& message) { throw ToolError(kExitUsage, message); }

// "1 key", "2 keys": a count and its noun as a message says it.
inline std::string CountOf(size_t n, const std::string& noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

#pragma once
// The failure that ends a run, with the text the user is shown.
#include <stdexcept>
#include <string>

namespace migrastat {

// A failure that ends a run: carries the exact text the user is shown. The
// run driver catches it once and hands the text to the host.
class RunFailure : public std::runtime_error {
 public:
  explicit RunFailure(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace migrastat

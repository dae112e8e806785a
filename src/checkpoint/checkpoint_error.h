#pragma once
// The error of a checkpoint that cannot be written or is refused when read.
#include <stdexcept>
#include <string>

namespace migrastat {

// A checkpoint that cannot be written, or one that is refused when read: the
// message names the file and the problem.
class CheckpointError : public std::runtime_error {
 public:
  explicit CheckpointError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace migrastat

/*
 * Builds the conversion error, whose what() text includes a line only when positive.
 */
#include "formats/format_error.h"

namespace migrastat::formats {
namespace {

std::string describe(const std::string& file, int line, const std::string& message) {
  return line > 0 ? file + ", line " + std::to_string(line) + ": " + message : file + ": " + message;
}

}  // namespace

// The base is initialised first, so describe reads the strings before they are moved.
FormatError::FormatError(std::string file, int line, std::string message)
    : std::runtime_error(describe(file, line, message)),
      file_(std::move(file)),
      line_(line),
      message_(std::move(message)) {}

}  // namespace migrastat::formats

#pragma once
// The error of an input that does not convert: file, line and what is wrong.
#include <stdexcept>
#include <string>

namespace migrastat::formats {

// Why an input could not be converted: the file, the physical line (1-based;
// 0 when the fault belongs to the whole file or to an option) and what is
// wrong. what() reads "FILE, line N: MESSAGE" or "FILE: MESSAGE".
class FormatError : public std::runtime_error {
 public:
  FormatError(std::string file, int line, std::string message);
  const std::string& file() const { return file_; }
  int line() const { return line_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  std::string message_;
};

}  // namespace migrastat::formats

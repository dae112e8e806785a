#include "report/report.h"

#include <charconv>

#include "report/number_format.h"

namespace migrastat {

bool Report::open(const std::string& path) {
  stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  return stream_.is_open();
}

void Report::close() {
  if (stream_.is_open()) stream_.close();
}

void Report::flush() { stream_.flush(); }

Report& Report::operator<<(std::string_view text) {
  stream_.write(text.data(), static_cast<std::streamsize>(text.size()));
  return *this;
}

Report& Report::operator<<(char c) {
  stream_.put(c);
  return *this;
}

Report& Report::operator<<(int value) {
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

Report& Report::operator<<(double value) {
  char buffer[32];
  return *this << formatReal(value, buffer);
}

void Report::line(std::string_view text) {
  *this << text;
  stream_.put('\n');
}

}  // namespace migrastat

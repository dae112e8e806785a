/*
 * Formats numbers in stack buffers and passes the text on through the string_view operator, so
 * every byte reaches the sink by write.
 */
#include "numeric/text_sink.h"

#include <charconv>

#include "numeric/number_format.h"

namespace migrastat {

TextSink& TextSink::operator<<(int value) {
  // The longest int, -2147483648, takes 11 characters.
  char buffer[16];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return *this << std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

TextSink& TextSink::operator<<(double value) {
  char buffer[32];
  return *this << formatReal(value, buffer);
}

void TextSink::line(std::string_view text) {
  write(text);
  write("\n");
}

}  // namespace migrastat

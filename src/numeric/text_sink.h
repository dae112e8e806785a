#pragma once
// The byte sink that report text goes to.
#include <string>
#include <string_view>

namespace migrastat {

// Where report text goes: the byte sink of the lowest layer, so that the
// data echo, the chain's start and the trace write report lines without
// knowing the report file. Reals are written with formatReal, integers in
// decimal, everything else byte for byte.
class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() = 0;

  TextSink& operator<<(std::string_view text) {
    write(text);
    return *this;
  }
  TextSink& operator<<(const char* text) { return *this << std::string_view(text); }
  TextSink& operator<<(const std::string& text) { return *this << std::string_view(text); }
  TextSink& operator<<(char c) { return *this << std::string_view(&c, 1); }
  TextSink& operator<<(int value);
  TextSink& operator<<(double value);

  // A whole line: the text and a newline.
  void line(std::string_view text = {});
};

}  // namespace migrastat

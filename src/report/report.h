#pragma once
#include <fstream>
#include <string>
#include <string_view>

namespace migrastat {

// The report file of a run: created or emptied when opened, written in order,
// closed at the end of the run. Reals are written with formatReal.
class Report {
 public:
  // Creates or empties the file; false when it cannot be created.
  bool open(const std::string& path);
  bool isOpen() const { return stream_.is_open(); }
  void close();
  void flush();

  Report& operator<<(std::string_view text);
  Report& operator<<(const char* text) { return *this << std::string_view(text); }
  Report& operator<<(const std::string& text) { return *this << std::string_view(text); }
  Report& operator<<(char c);
  Report& operator<<(int value);
  Report& operator<<(double value);

  // A whole line: the text and a newline.
  void line(std::string_view text = {});

 private:
  std::ofstream stream_;
};

}  // namespace migrastat

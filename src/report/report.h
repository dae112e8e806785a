#pragma once
#include <fstream>
#include <string>
#include <string_view>

#include "numeric/text_sink.h"

namespace migrastat {

// The report file of a run: created or emptied when opened, written in order,
// closed at the end of the run. Writes to a report that is not open are lost.
class Report final : public TextSink {
 public:
  // Creates or empties the file; false when it cannot be created.
  bool open(const std::string& path);
  void close();

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  std::ofstream stream_;
};

}  // namespace migrastat

#pragma once
#include <cstdint>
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
  // Goes on with a report an earlier run wrote in part: the file is cut to
  // its first length bytes and written on from there. False when it cannot
  // be opened or holds fewer bytes.
  bool reopen(const std::string& path, std::uint64_t length);
  void close();
  // Bytes written since the file was opened or cut, those not yet flushed included.
  std::uint64_t size() const { return size_; }

  void write(std::string_view bytes) override;
  void flush() override;

 private:
  std::ofstream stream_;
  std::uint64_t size_ = 0;
};

}  // namespace migrastat

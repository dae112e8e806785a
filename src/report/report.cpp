#include "report/report.h"

namespace migrastat {

bool Report::open(const std::string& path) {
  stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  return stream_.is_open();
}

void Report::close() {
  if (stream_.is_open()) stream_.close();
}

void Report::write(std::string_view bytes) { stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); }

void Report::flush() { stream_.flush(); }

}  // namespace migrastat

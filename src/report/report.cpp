#include "report/report.h"

#include <filesystem>
#include <system_error>

namespace migrastat {

bool Report::open(const std::string& path) {
  stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  size_ = 0;
  return stream_.is_open();
}

bool Report::reopen(const std::string& path, std::uint64_t length) {
  std::error_code ec;
  const std::uintmax_t held = std::filesystem::file_size(path, ec);
  if (ec || held < length) return false;
  std::filesystem::resize_file(path, length, ec);
  if (ec) return false;
  stream_.open(path, std::ios::out | std::ios::app | std::ios::binary);
  size_ = length;
  return stream_.is_open();
}

void Report::close() {
  if (stream_.is_open()) stream_.close();
}

void Report::write(std::string_view bytes) {
  stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  size_ += bytes.size();
}

void Report::flush() { stream_.flush(); }

}  // namespace migrastat

#pragma once
// Writes into a real Report in a private temporary folder and reads back what
// reached the file, byte for byte.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/report.h"

namespace migrastat::test {

class ReportCapture {
 public:
  ReportCapture() {
    std::string pattern = (std::filesystem::temp_directory_path() / "migrastat-report-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    path_ = (folder_ / "report.txt").string();
    if (!report.open(path_)) std::abort();
  }
  ~ReportCapture() {
    report.close();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // Everything written so far.
  std::string text() {
    report.flush();
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  std::vector<std::string> lines() {
    std::vector<std::string> result;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  const std::string& path() const { return path_; }

  Report report;

 private:
  std::filesystem::path folder_;
  std::string path_;
};

}  // namespace migrastat::test

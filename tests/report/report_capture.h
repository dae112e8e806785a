#pragma once
// Writes into a real Report in a private temporary folder and reads back what
// reached the file (the temporary one while the report is open), byte for
// byte.
#include <cstdlib>
#include <string>
#include <vector>

#include "report/report.h"
#include "support/scratch_dir.h"

namespace migrastat::test {

class ReportCapture {
 public:
  ReportCapture() : path_(folder_.path("report.txt")) {
    if (!report.open(path_)) std::abort();
  }
  ~ReportCapture() { report.close(); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  // Everything written so far.
  std::string text() {
    report.flush();
    return ScratchDir::readFile(report.isOpen() ? report.writingPath() : path_);
  }
  std::vector<std::string> lines() { return splitLines(text()); }
  const std::string& path() const { return path_; }

 private:
  ScratchDir folder_;
  std::string path_;

 public:
  Report report;
};

}  // namespace migrastat::test

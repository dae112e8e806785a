/*
 * Creates a uniquely named folder under the system's temporary directory on construction, hands
 * out paths inside it, and deletes it with its contents on destruction.
 */
#pragma once
// A private temporary folder for the files a simulate test writes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace migrastat::simulate {

class SimulateScratch {
 public:
  SimulateScratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "migrastat-simulate-XXXXXX").string();
    // mkdtemp writes the unique suffix over the X's in pattern itself, so root_ can be set only
    // afterwards.
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
  }
  ~SimulateScratch() {
    // With an error_code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  SimulateScratch(const SimulateScratch&) = delete;
  SimulateScratch& operator=(const SimulateScratch&) = delete;

  std::string path(const std::string& name) const { return (root_ / name).string(); }

  static std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path root_;
};

}  // namespace migrastat::simulate

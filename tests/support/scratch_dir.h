#pragma once
// A private temporary folder for the files a test writes: genotype files,
// reports, folders in the way of a report. Removed with everything in it.
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace migrastat::test {

class ScratchDir {
 public:
  ScratchDir() {
#ifdef _WIN32
    // No mkdtemp: a random name, made only if it is new.
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
      root_ = std::filesystem::temp_directory_path() / ("migrastat-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(root_)) break;
      if (attempt == 100) std::abort();
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "migrastat-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    root_ = pattern;
#endif
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::string path(const std::string& name) const { return (root_ / name).string(); }

  // Writes the bytes exactly (no line-end translation) and returns the path.
  std::string write(const std::string& name, const std::string& content) const {
    const std::string p = path(name);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << content;
    return p;
  }

  std::string read(const std::string& name) const { return readFile(path(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(root_ / name); }

  static std::string readFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::filesystem::path root_;
};

// The lines of a text, without their line feeds.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace migrastat::test

// The command line's run on any bytes as its genotype file, in any of the
// formats it reads, through the paths a user meets: the conversion of a
// foreign file, the run's checks and its failures with their causes. No
// exception may escape (main would turn it into "migrastat-cli: ..."), the
// status is that of a run that completed or failed, and a capacity the data
// exceed is explained with the counts of the data the run read (the
// converted text), which the target counts again on its own.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "data/genotype_reader.h"
#include "formats/convert.h"
#include "formats/format_error.h"
#include "fuzz_check.h"

namespace {

using namespace migrastat;

// The folder of the input and the report, removed when the process exits.
const std::string& folder() {
  static const std::string made = [] {
    char pattern[] = "/tmp/migrastat-fuzz-cli-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    FUZZ_CHECK(dir != nullptr);
    return std::string(dir);
  }();
  static const bool removedAtExit = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return true;
  }();
  (void)removedAtExit;
  return made;
}

// Standard output and error into strings while a command runs.
class Captured {
 public:
  Captured() : out_(std::cout.rdbuf(outText_.rdbuf())), err_(std::cerr.rdbuf(errText_.rdbuf())) {}
  ~Captured() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  std::string err() const { return errText_.str(); }

 private:
  std::ostringstream outText_, errText_;
  std::streambuf* out_;
  std::streambuf* err_;
};

// The counts the run reads, by the target's own way: the converted text
// (or the bytes themselves), checked for short lines first as the run does.
std::optional<CapacityExcess> expectedExcess(const std::string& bytes, const std::string& path) {
  std::string text = bytes;
  try {
    text = formats::convertGenotypeText(bytes, path, {}).text;
  } catch (const formats::FormatError&) {
    return std::nullopt;
  }
  if (findShortDataLine(text).line != 0) return std::nullopt;
  return firstCapacityExcess(readGenotypeText(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string input = folder() + "/input", report = folder() + "/report.txt";
  std::ofstream(input, std::ios::binary | std::ios::trunc) << bytes;

  CLI::App app;
  app.require_subcommand(1);
  const cli::CommandRunner run = cli::addRunCommand(app);
  std::vector<std::string> args = {
      "migrastat-cli",        "run", input,    "--output", report, "--iterations", "3", "--burn-in", "0",
      "--sampling-frequency", "1",   "--quiet"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app.parse(static_cast<int>(argv.size()), argv.data());
  int status = -1;
  std::string err;
  {
    Captured captured;
    status = run();
    err = captured.err();
  }
  FUZZ_CHECK(status == cli::kExitSuccess || status == cli::kExitFailure);
  if (const std::optional<CapacityExcess> excess = expectedExcess(bytes, input)) {
    FUZZ_CHECK(status == cli::kExitFailure);
    const std::string line = excess->reportLine() + "\n";
    const std::size_t at = err.find(line);
    FUZZ_CHECK(at != std::string::npos);
    const std::string cause = err.substr(at + line.size());
    const std::string count = std::to_string(excess->count);
    if (excess->kind == CapacityExcess::Kind::Alleles)
      FUZZ_CHECK(cause.rfind("locus " + std::to_string(excess->locus) + " (", 0) == 0 &&
                 cause.find(") has " + count + " alleles; at most 40 are supported") != std::string::npos);
    else
      FUZZ_CHECK(cause.rfind("the data hold " + count + " ", 0) == 0);
  }
  return 0;
}

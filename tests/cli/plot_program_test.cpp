// migrastat-cli plot without the program that draws: a command line
// installed alone (the migrastat package without migrastat-gui) says what to
// install, and still checks its options as every subcommand does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_run.h"

namespace migrastat {
namespace {

TEST(PlotWithoutThePlotProgram, SaysWhatToInstallAndKeepsTheUsageStatus) {
  test::ScratchDir dir;
  const std::filesystem::path alone = dir.root() / "bin" / "migrastat-cli";
  std::filesystem::create_directories(alone.parent_path());
  std::filesystem::copy_file(MIGRASTAT_CLI_PATH, alone);
  const auto run = [&](const std::vector<std::string>& args) {
    std::vector<std::string> argv{alone.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    test::CliOutcome o;
    o.status = test::runProgram(dir.root(), argv, dir.path("out"), dir.path("err"));
    o.out = dir.read("out");
    o.err = dir.read("err");
    return o;
  };
  const test::CliOutcome o = run({"plot", "results.json", "--output-dir", "f"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "migrastat-cli plot draws with migrastat-plot, which is not installed next to migrastat-cli (in " +
                       alone.parent_path().string() +
                       "): install the migrastat-gui package, or build with Qt 6 and its SVG module.\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path("f")));
  EXPECT_EQ(run({"plot", "results.json"}).status, 2);  // --output-dir missing
  EXPECT_EQ(run({"plot", "--help"}).status, 0);
}

}  // namespace
}  // namespace migrastat

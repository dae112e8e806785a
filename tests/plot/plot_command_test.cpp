// migrastat-cli plot as a user runs it: from the results file of a run and
// the traces of its chains to figure files, without a display.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include "support/program_run.h"

namespace migrastat {
namespace {

const std::string kGenotypes = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/two-pops.txt";

std::string trace(int chain) {
  std::string text = "# chain " + std::to_string(chain) + "\nstate\tlogL(M,t|m)\tlogL\tm[P1][P1]\tm[P2][P1]\tF[P1]\n";
  for (int s = 1; s <= 50; ++s)
    text += std::to_string(s * 100) + "\t" + std::to_string(-40 - (s * 7 + chain) % 5) + "\t" +
            std::to_string(-900 - (s * 3 + chain) % 11) + "\t0.9" + std::to_string(s % 10) + "\t0.0" +
            std::to_string(9 - s % 10) + "\t0.01\n";
  return text;
}

class PlotCommand : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  void SetUp() override {
    const test::CliOutcome run = test::runCli(
        dir.root(), {"run", kGenotypes, "--iterations", "2000", "--burn-in", "500", "--sampling-frequency", "10",
                     "--output", "report.txt", "--results", "results.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    dir.write("chain1.log", trace(1));
    dir.write("chain2.log", trace(2));
  }
};

TEST_F(PlotCommand, DrawsEveryFigureAsSvgAndPngWithoutADisplay) {
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "chain1.log", "chain2.log",
                                                       "--output-dir", "figures"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  std::vector<std::string> expected;
  for (const char* name : {"migration-matrix", "ancestry", "traces", "densities"})
    for (const char* type : {".svg", ".png"}) expected.push_back(std::string("figures/") + name + type);
  EXPECT_EQ(test::splitLines(o.out), expected);
  for (const std::string& file : expected) {
    if (file.ends_with(".png")) {
      const QImage image(QString::fromStdString(dir.path(file)));
      EXPECT_GT(image.width(), 600) << file;
      EXPECT_GT(image.height(), 300) << file;
    } else {
      const std::string svg = dir.read(file);
      EXPECT_NE(svg.find("<svg"), std::string::npos) << file;
      EXPECT_NE(svg.find("</svg>"), std::string::npos) << file;
    }
  }
  // The plotted columns are the log-likelihoods and the rates, not F.
  const std::string traces = dir.read("figures/traces.svg");
  for (const char* column : {">logL(M,t|m)<", ">logL<", ">m[P1][P1]<", ">m[P2][P1]<"})
    EXPECT_NE(traces.find(column), std::string::npos) << column;
  EXPECT_EQ(traces.find(">F[P1]<"), std::string::npos);
}

// The pooled results and the traces that run --chains writes: the heat map
// is the chains' pooled answer, and the traces have one line per chain.
TEST_F(PlotCommand, DrawsTheTracesOfChains) {
  const test::CliOutcome run = test::runCli(
      dir.root(), {"run", kGenotypes, "--iterations", "2000", "--burn-in", "500", "--sampling-frequency", "10",
                   "--output", "c.txt", "--chains", "2", "--quiet", "--results", "c.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  const test::CliOutcome o = test::runCli(
      dir.root(), {"plot", "c.pooled.json", "c.seed10.trace.log", "c.seed11.trace.log", "--output-dir", "chains"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::splitLines(o.out).size(), 8u);
  const std::string matrix = dir.read("chains/migration-matrix.svg");
  EXPECT_NE(matrix.find("Migration rates, pooled over 2 chains"), std::string::npos);
  const bool agree = dir.read("c.pooled.json").find("\"agree\": true") != std::string::npos;
  EXPECT_EQ(matrix.find("Caveat: the chains disagree") == std::string::npos, agree);
  const std::string traces = dir.read("chains/traces.svg");
  for (const char* text : {"chain 1: c.seed10.trace.log", "chain 2: c.seed11.trace.log", ">m[Pop2][Pop1]<", ">logL<"})
    EXPECT_NE(traces.find(text), std::string::npos) << text;
}

// A trace beyond what the figures draw is refused before any file is made.
TEST_F(PlotCommand, RefusesTracesBeyondWhatAFigureDraws) {
  std::string header = "state\tlogL";
  std::string row = "1\t-5";
  for (int k = 0; k < 20000; ++k) {
    header += "\tm[P" + std::to_string(k) + "][P0]";
    row += "\t0.5";
  }
  dir.write("wide.log", header + "\n" + row + "\n");
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "wide.log", "--output-dir", "wide"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "The traces hold 20001 columns to draw (log-likelihoods and migration rates); the trace figures draw at "
            "most 364, those of a run of 19 populations: select the parameters to draw, for example with cut -f on "
            "the traces' columns.\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(dir.exists("wide"));
}

TEST_F(PlotCommand, WithoutTracesDrawsTheMatrixAndTheAncestryOnly) {
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "--output-dir", "."});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::splitLines(o.out).size(), 4u);
}

TEST_F(PlotCommand, RefusesFilesItCannotReadWithStatusOne) {
  dir.write("broken.log", "state\tlogL\n100\t1\t2\n");
  dir.write("other.json", "{\"format\": \"something else\"}");
  dir.write("empty.json", "");
  std::filesystem::create_directory(dir.path("folder"));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"plot", "none.json", "--output-dir", "f"}, "cannot open none.json: No such file or directory\n"},
      {{"plot", "other.json", "--output-dir", "f"}, "other.json: not a Migrastat results document\n"},
      {{"plot", "empty.json", "--output-dir", "f"}, "empty.json: the file is empty: it holds no results\n"},
      {{"plot", "results.json", "broken.log", "--output-dir", "f"}, "broken.log:2: 3 fields where the header has 2\n"},
      {{"plot", "folder", "--output-dir", "f"}, "folder: is a folder, not a results file\n"},
      {{"plot", "results.json", "folder", "--output-dir", "f"}, "folder: is a folder, not a trace file\n"},
  };

  for (const auto& c : cases) {
    const test::CliOutcome o = test::runCli(dir.root(), c.args);
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(o.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(dir.path("f")));
  }
}

}  // namespace
}  // namespace migrastat

// migrastat-cli plot as a user runs it: from the results file of a run and
// the traces of its chains to figure files, without a display.
#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <algorithm>
#include <filesystem>

#include "support/program_run.h"

namespace migrastat {
namespace {

const std::string kGenotypes = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/reference/two-pops.txt";

std::string trace(int chain) {
  // The chain number shifts only the log-likelihoods, so two chains differ there and have the same
  // rates. The first row of chain 1 is state 100, then -43, -904, 0.91, 0.08 and 0.01.
  std::string text = "# chain " + std::to_string(chain) + "\nstate\tlogL(M,t|m)\tlogL\tm[P1][P1]\tm[P2][P1]\tF[P1]\n";
  for (int s = 1; s <= 50; ++s)
    text += std::to_string(s * 100) + "\t" + std::to_string(-40 - (s * 7 + chain) % 5) + "\t" +
            std::to_string(-900 - (s * 3 + chain) % 11) + "\t0.9" + std::to_string(s % 10) + "\t0.0" +
            std::to_string(9 - s % 10) + "\t0.01\n";
  return text;
}

// Every test gets a directory of its own with the results of a short real run and two written
// traces, so results.json is read back as the program itself wrote it.
class PlotCommand : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  void SetUp() override {
    const test::CliOutcome run =
        test::runCli(dir.root(), {"run", kGenotypes, "--iterations", "2000", "--burn-in", "500", "--sampling-frequency",
                                  "10", "--output", "report.txt", "--results", "results.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    dir.write("chain1.log", trace(1));
    dir.write("chain2.log", trace(2));
  }
};

TEST_F(PlotCommand, DrawsEveryFigureAsSvgAndPngWithoutADisplay) {
  const test::CliOutcome o =
      test::runCli(dir.root(), {"plot", "results.json", "chain1.log", "chain2.log", "--output-dir", "figures"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Status 0 alone would let a warning through, such as one about the missing display.
  EXPECT_EQ(o.err, "");
  // The comparison below also fixes the order: figure by figure, SVG before PNG. The trace has two
  // populations, so its panels fit one page and the names carry no page suffix.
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
  const test::CliOutcome run =
      test::runCli(dir.root(), {"run", kGenotypes, "--iterations", "2000", "--burn-in", "500", "--sampling-frequency",
                                "10", "--output", "c.txt", "--chains", "2", "--quiet", "--results", "c.json"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The run itself named these files, with the seed of a chain in the name of its trace; the two
  // seeds are 10 and 11.
  const test::CliOutcome o = test::runCli(
      dir.root(), {"plot", "c.pooled.json", "c.seed10.trace.log", "c.seed11.trace.log", "--output-dir", "chains"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::splitLines(o.out).size(), 8u);
  const std::string matrix = dir.read("chains/migration-matrix.svg");
  EXPECT_NE(matrix.find("Migration rates, pooled over 2 chains"), std::string::npos);
  // Whether two such short chains agree is not fixed here, so the verdict is read from the
  // results, and the caveat must be absent exactly when they agree.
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
  // 20000 rates into P0 plus logL make the 20001 columns of the message; state is not counted. The
  // limit of 364 is 3 log-likelihoods + 19 x 19 rates.
  for (int k = 0; k < 20000; ++k) {
    header += "\tm[P" + std::to_string(k) + "][P0]";
    row += "\t0.5";
  }
  dir.write("wide.log", header + "\n" + row + "\n");
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "wide.log", "--output-dir", "wide"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err,
            "The traces hold 20001 columns to draw; the trace figures draw at most 364, the log-likelihoods and rates "
            "of a run of 19 populations: select the parameters to draw with --parameters.\n");
  EXPECT_EQ(o.out, "");
  EXPECT_FALSE(dir.exists("wide"));
}

// A run's trace of five populations, as run --trace writes its columns.
std::string fivePopulationTrace() {
  std::string text = "state\tlogL(M,t|m)\tlogL(X|S;M,t,F,p)\tlogL";
  for (int into = 1; into <= 5; ++into)
    for (int from = 1; from <= 5; ++from) text += "\tm[P" + std::to_string(from) + "][P" + std::to_string(into) + "]";
  for (int p = 1; p <= 5; ++p) text += "\tF[P" + std::to_string(p) + "]";
  text += "\n";
  for (int s = 1; s <= 30; ++s) {
    // The fraction is appended as text: for s = 1, -940 - 1 gives -941, which becomes -941.5.
    text += std::to_string(1000 * s) + "\t-40.5\t-900.25\t" + std::to_string(-940 - s % 7) + ".5";
    // Thirty values fill the 25 rates and the 5 F columns. The remainder plus 10 stays between 10
    // and 89, so two digits are written: s = 1 and k = 0 give 0.17.
    for (int k = 0; k < 30; ++k) text += "\t0." + std::to_string(10 + (s * 7 + k) % 80);
    text += "\n";
  }
  return text;
}

std::vector<std::string> files(const std::string& folder, const std::vector<std::string>& stems) {
  std::vector<std::string> out;
  for (const std::string& stem : stems)
    for (const char* type : {".svg", ".png"}) out.push_back(folder + "/" + stem + type);
  return out;
}

TEST_F(PlotCommand, DrawsAPageOfRatesPerReceivingPopulation) {
  dir.write("five.log", fivePopulationTrace());
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "five.log", "--output-dir", "five"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> stems = {"migration-matrix", "ancestry"};
  // Five populations are past the three that share a page, so each kind has a page of
  // log-likelihoods and five of rates: 2 x 6 stems after the two fixed ones, 28 files in all.
  for (const char* kind : {"traces", "densities"}) {
    stems.push_back(std::string(kind) + "-logL");
    for (int p = 1; p <= 5; ++p)
      stems.push_back(std::string(kind) + "-into-0" + std::to_string(p) + "-P" + std::to_string(p));
  }
  EXPECT_EQ(test::splitLines(o.out), files("five", stems));
  const std::string page = dir.read("five/densities-into-03-P3.svg");
  for (const char* text : {">Posterior densities: rates into P3<", ">m[P1][P3]<", ">m[P3][P3]<", ">m[P5][P3]<"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  for (const char* text : {">m[P3][P1]<", ">logL<", ">F[P3]<"}) EXPECT_EQ(page.find(text), std::string::npos) << text;
}

TEST_F(PlotCommand, DrawsTheParametersSelectedInTheOrderGiven) {
  dir.write("five.log", fivePopulationTrace());
  // The option is given twice, in both of its forms, on either side of the trace file and with a
  // space after a comma; the selections add up in the order given. F[*] gives 5 panels, m[P2][*] 5
  // and logL 1, and these 11 fit one page.
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "--parameters", "F[*], m[P2][*]",
                                                       "five.log", "--parameters=logL", "--output-dir", "chosen"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::splitLines(o.out), files("chosen", {"migration-matrix", "ancestry", "traces", "densities"}));
  const std::string traces = dir.read("chosen/traces.svg");
  // The place of a text in the file stands for the place of its panel. A missing text would give
  // npos, the largest value, which could still pass the sorted check if it came last, hence the
  // assertion inside the loop.
  std::vector<std::size_t> at;
  for (const char* text : {">F[P1]<", ">F[P5]<", ">m[P2][P1]<", ">m[P2][P5]<", ">logL<"}) {
    at.push_back(traces.find(text));
    ASSERT_NE(at.back(), std::string::npos) << text;
  }
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  for (const char* text : {">m[P1][P2]<", ">logL(M,t|m)<"}) EXPECT_EQ(traces.find(text), std::string::npos) << text;
}

TEST_F(PlotCommand, RefusesASelectionItCannotDrawWithStatusTwo) {
  dir.write("five.log", fivePopulationTrace());
  // The common start of the message; a case adds the rejected text and the closing quote. The
  // value is quoted whole, even if only one item in it is empty.
  const std::string syntax =
      "--parameters: expected trace columns separated by commas, '*' standing for any "
      "characters (for example logL,m[*][Pop1]), got '";
  // In the m[P6][*] case logL does match: one pattern without a match is enough to refuse the
  // selection. The state column is in the file but does not count as one that can be drawn.
  const struct {
    std::vector<std::string> args;
    std::string message;  // its first line
  } cases[] = {
      {{"--parameters", ""}, syntax + "'"},
      {{"--parameters", "logL,,F[*]"}, syntax + "logL,,F[*]'"},
      {{"--parameters", "logL, "}, syntax + "logL, '"},
      {{"--parameters", "logL", "--parameters", "m[P6][*]"},
       "--parameters: 'm[P6][*]' matches no column of five.log (its columns: logL(M,t|m), logL(X|S;M,t,F,p), "
       "logL, m[FROM][INTO] and F[POP], for the populations P1, P2, P3, P4, P5)"},
      {{"--parameters", "state"},
       "--parameters: 'state' matches no column of five.log (its columns: "
       "logL(M,t|m), logL(X|S;M,t,F,p), logL, m[FROM][INTO] and F[POP], for the "
       "populations P1, P2, P3, P4, P5)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"plot", "results.json", "five.log", "--output-dir", "f"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::CliOutcome o = test::runCli(dir.root(), args);
    // Status 2 goes with a fault in the command line; files that cannot be read or drawn give 1 in
    // the other tests.
    EXPECT_EQ(o.status, 2) << c.message;
    EXPECT_EQ(test::splitLines(o.err).at(0), c.message);
    EXPECT_EQ(o.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path("f")));
  }
  const test::CliOutcome o =
      test::runCli(dir.root(), {"plot", "results.json", "--parameters", "logL", "--output-dir", "f"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "--parameters: it selects the columns of traces: give the trace files after the results file\n");
}

TEST_F(PlotCommand, WithoutTracesDrawsTheMatrixAndTheAncestryOnly) {
  // The output folder here is the scratch directory itself, so the command has to accept one that
  // exists. Two figures in two formats make four lines.
  const test::CliOutcome o = test::runCli(dir.root(), {"plot", "results.json", "--output-dir", "."});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test::splitLines(o.out).size(), 4u);
}

TEST_F(PlotCommand, RefusesFilesItCannotReadWithStatusOne) {
  dir.write("broken.log", "state\tlogL\n100\t1\t2\n");
  dir.write("other.json", "{\"format\": \"something else\"}");
  dir.write("empty.json", "");
  // Passed below once as the results and once as a trace, since the message names the kind of file
  // expected.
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
    // The input is refused before the output folder is made. The cases share one directory, so a
    // folder left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(dir.path("f")));
  }
}

}  // namespace
}  // namespace migrastat

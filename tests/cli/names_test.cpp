// Names of the data in any bytes, through every output but the report: a
// Latin-1 byte, a terminal escape sequence and a carriage return inside
// labels. The report keeps the bytes; everything else writes them by one
// rule (text/written_text.h) and stays valid UTF-8, one record a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/program_run.h"
#include "text/written_text.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;

const std::string kLatin1 = "Mont\xe9limar";    // as old files have it
const std::string kEscape = "Red\x1b[31mdish";  // would colour a terminal
const std::string kReturn = "A\rB";             // would end a CSV record
const std::string kLocus = "Loc\xe9\x07";

std::string genotypes() {
  std::string text;
  const std::string pops[] = {kLatin1, kEscape};
  const std::string loci[] = {kLocus, "L2"};
  const char* alleles[] = {"100 102", "102 102", "104 100", "104 104"};
  for (int i = 0; i < 4; ++i) {
    const std::string ind = i == 0 ? kReturn : "I" + std::to_string(i);
    for (const std::string& locus : loci)
      text += ind + " " + pops[i / 2] + " " + locus + " " + alleles[(i + locus.size()) % 4] + "\n";
  }
  return text;
}

// Valid UTF-8, no control character but the line feed (and tabs between fields).
void expectWritten(const std::string& text, const std::string& what) {
  SCOPED_TRACE(what);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char& c : line)
      if (c == '\t') c = ' ';
    EXPECT_TRUE(text::isWrittenAsIs(line)) << line;
    start = end == std::string::npos ? text.size() : end + 1;
  }
}

TEST(Names, AreWrittenByOneRuleInEveryOutputButTheReport) {
  test::ScratchDir dir;
  dir.write("g.txt", genotypes());
  const Lines shortRun = {"--iterations", "200", "--burn-in", "50", "--sampling-frequency", "10"};
  const auto cli = [&](Lines args, bool withShortRun = true) {
    if (withShortRun) args.insert(args.end(), shortRun.begin(), shortRun.end());
    return test::runCli(dir.root(), args);
  };
  const std::string latin1 = "Mont\xc3\xa9limar", escape = "Red\\x1b[31mdish";

  const test::CliOutcome run = cli({"run", "g.txt", "--output", "r.txt", "--results", "r.json", "--trace", "t.log"});
  ASSERT_EQ(run.status, 0) << run.err;
  expectWritten(run.out, "standard output");
  EXPECT_NE(run.out.find("Locus 1 (Loc\xc3\xa9\\x07) has"), std::string::npos) << run.out;
  EXPECT_NE(dir.read("r.txt").find(kLatin1), std::string::npos);  // the report keeps the bytes

  const nlohmann::json results = nlohmann::json::parse(dir.read("r.json"));
  EXPECT_EQ(results["populations"], (nlohmann::json{latin1, escape}));
  EXPECT_EQ(results["individuals"][0]["individual"], "A\\x0dB");
  for (const char* tsv : {"r.migration.tsv", "r.assignments.tsv"}) {
    const std::string table = dir.read(tsv);
    expectWritten(table, tsv);
    const Lines rows = test::splitLines(table);
    for (const std::string& row : rows)
      EXPECT_EQ(std::count(row.begin(), row.end(), '\t'), std::count(rows[0].begin(), rows[0].end(), '\t')) << row;
  }
  EXPECT_EQ(test::splitLines(dir.read("r.assignments.tsv")).size(), 5u);
  const std::string trace = dir.read("t.log");
  expectWritten(trace, "trace");
  EXPECT_NE(trace.find("m[" + latin1 + "][" + escape + "]"), std::string::npos) << trace;

  // A trace written by an earlier version, with the raw bytes, reads as the
  // same columns, and its summary is written by the same rule.
  std::string raw = trace;
  for (std::size_t at; (at = raw.find(latin1)) != std::string::npos;) raw.replace(at, latin1.size(), kLatin1);
  dir.write("raw.log", raw);
  const test::CliOutcome diagnose = cli({"diagnose", "t.log", "raw.log", "--json", "d.json", "--tsv", "d.tsv"}, false);
  ASSERT_EQ(diagnose.status, 0) << diagnose.err;
  expectWritten(diagnose.out, "diagnose");
  expectWritten(dir.read("d.tsv"), "d.tsv");
  EXPECT_NE(nlohmann::json::parse(dir.read("d.json")).dump().find(latin1), std::string::npos);
  const test::CliOutcome chains = cli({"run", "g.txt", "--output", "c.txt", "--chains", "2", "--results", "c.json"});
  ASSERT_EQ(chains.status, 0) << chains.err;
  expectWritten(chains.out, "standard output of the chains");
  for (const char* file : {"c.summary.json", "c.summary.tsv", "c.summary.txt", "c.seed10.json"}) {
    expectWritten(dir.read(file), file);
    if (std::string(file).ends_with(".json")) EXPECT_NO_THROW(std::ignore = nlohmann::json::parse(dir.read(file)));
  }
  EXPECT_NE(dir.read("c.summary.txt").find("m[" + latin1 + "][" + escape + "]"), std::string::npos);

  const test::CliOutcome plot = cli({"plot", "r.json", "t.log", "--output-dir", "figures"}, false);
  if (plot.err.find("built without plotting") != std::string::npos) return;
  ASSERT_EQ(plot.status, 0) << plot.err;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path("figures")))
    if (entry.path().extension() == ".svg") {
      const std::string svg = test::ScratchDir::readFile(entry.path().string());
      expectWritten(svg, entry.path().filename().string());
      if (entry.path().filename() == "migration-matrix.svg") EXPECT_NE(svg.find(latin1), std::string::npos);
    }
}

}  // namespace
}  // namespace migrastat

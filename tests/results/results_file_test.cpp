// The results file of `run --results` read back and held against the report
// of the same run, line by line: every number the report prints must be the
// document's number printed the report's way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "numeric/number_format.h"
#include "results/results_file.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Json = nlohmann::json;
using Lines = std::vector<std::string>;

const std::string kReferenceData = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/";

struct RunCase {
  const char* name;
  const char* genotypeFile;  // under tests/end_to_end
  Lines options;
};

const RunCase kRuns[] = {
    {"FivePopulationsWithTraceAndHistograms", "reference/five-pops.txt",
     {"--seed", "12345", "--iterations", "3000", "--burn-in", "500", "--sampling-frequency", "25", "--delta-p", "0.3",
      "--switches", "111111111111"}},
    {"MissingDataUnderTheFirstPublishedMoves", "reference/three-pops-missing.txt",
     {"--seed", "7", "--iterations", "4000", "--burn-in", "1000", "--sampling-frequency", "10",
      "--uncorrected-moves", "--switches", "111111111111"}},
    // 2500 samples: the ring store of the intervals holds only the last 2000.
    {"MoreSamplesThanTheIntervalsKeep", "reference/two-pops.txt",
     {"--seed", "99", "--iterations", "25000", "--burn-in", "0", "--sampling-frequency", "10", "--switches",
      "111111111111"}},
    {"NoSampleAfterTheBurnIn", "cases/tiny-two.txt",
     {"--seed", "5", "--iterations", "100", "--burn-in", "99", "--sampling-frequency", "10", "--switches",
      "111111111111"}},
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::string real(const Json& x) { return formatReal(x.get<double>()); }

// Walks the report and checks each number it prints against the document;
// counts what it checked so that a report the walk misreads cannot pass.
struct Checked {
  int alleles = 0, inbreeding = 0, assignmentLines = 0, individuals = 0, rates = 0, changes = 0;
};

Checked checkReportAgainstDocument(const std::string& report, const Json& doc) {
  Checked n;
  const Json& pops = doc["populations"];
  const auto popIndex = [&](const std::string& label) {
    for (std::size_t p = 0; p < pops.size(); ++p)
      if (pops[p] == label) return static_cast<int>(p);
    ADD_FAILURE() << "no population " << label;
    return 0;
  };
  const std::regex alleleLine(R"(mean for distribution of allele (\S+) is (\S+) and the sd is (\S+))");
  const std::regex fLine(R"(F mean value for population (\d+) is (\S+) and the sd is (\S+))");
  const std::regex assignLine(R"(# of times assigned to pop (\d+) at time (\d) is (\d+))");
  const std::regex meanLine(R"(mean for this distribution is (\S+), with a standard deviation of (\S+))");
  const std::regex intervalLine(R"(   Confidence interval: \((\S+), (\S+)\))");
  const std::regex changeLine(R"(([PFm]) was changed (\d+) times\.)");
  std::string section;
  int pop = -1, locus = -1, allele = 0, individual = -1, from = -1, into = -1;
  std::istringstream in(report);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (line.rfind("*****", 0) == 0) {
      section = line;
      continue;
    }
    if (section.find("ALLELE FREQUENCIES") != std::string::npos) {
      if (line.rfind("for population ", 0) == 0) {
        pop = popIndex(line.substr(15));
        locus = -1;
      }
      if (line.rfind("for locus ", 0) == 0) {
        EXPECT_EQ(doc["loci"][++locus], line.substr(10));
        allele = 0;
      }
      if (std::regex_match(line, m, alleleLine)) {
        const Json& a = doc["alleleFrequencies"][pop]["loci"][locus]["alleles"][allele++];
        EXPECT_EQ(a["allele"], m[1].str());
        EXPECT_EQ(real(a["mean"]), m[2].str()) << line;
        EXPECT_EQ(real(a["sd"]), m[3].str()) << line;
        ++n.alleles;
      }
    } else if (std::regex_match(line, m, fLine)) {
      const Json& f = doc["inbreeding"][std::stoi(m[1]) - 1];
      EXPECT_EQ(real(f["mean"]), m[2].str()) << line;
      EXPECT_EQ(real(f["sd"]), m[3].str()) << line;
      ++n.inbreeding;
    } else if (line.rfind("results for individual ", 0) == 0) {
      ++individual;
      EXPECT_EQ(doc["individuals"][individual]["individual"], line.substr(23));
      ++n.individuals;
    } else if (section.find("INDIVIDUAL ASSIGNMENTS") != std::string::npos && std::regex_match(line, m, assignLine)) {
      EXPECT_EQ(doc["individuals"][individual]["counts"][std::stoi(m[1]) - 1][std::stoi(m[2])].get<int>(),
                std::stoi(m[3]))
          << line;
      ++n.assignmentLines;
    } else if (line.rfind("The migration rates into population ", 0) == 0) {
      into = popIndex(line.substr(36));
    } else if (line.rfind("   From population ", 0) == 0) {
      from = popIndex(line.substr(19));
    } else if (std::regex_match(line, m, meanLine)) {
      EXPECT_EQ(real(doc["migration"]["mean"][from][into]), m[1].str()) << line;
      EXPECT_EQ(real(doc["migration"]["sd"][from][into]), m[2].str()) << line;
    } else if (std::regex_match(line, m, intervalLine)) {
      EXPECT_EQ(real(doc["migration"]["lower"][from][into]), m[1].str()) << line;
      EXPECT_EQ(real(doc["migration"]["upper"][from][into]), m[2].str()) << line;
      ++n.rates;
    } else if (std::regex_match(line, m, changeLine)) {
      const char* key = m[1] == "P" ? "alleleFrequencies" : m[1] == "F" ? "inbreeding" : "migrationRates";
      const Json& a = doc["acceptance"][key];
      EXPECT_EQ(a["accepted"].get<long>(), std::stol(m[2]));
      EXPECT_EQ(a["proposed"], doc["settings"]["iterations"]);
      EXPECT_DOUBLE_EQ(a["rate"].get<double>(), std::stod(m[2]) / doc["settings"]["iterations"].get<double>());
      ++n.changes;
    }
  }
  return n;
}

class ResultsOfARun : public ::testing::TestWithParam<RunCase> {
 protected:
  test::ScratchDir dir;

  test::CliOutcome run(const std::string& report, const Lines& extra) {
    Lines args = {"run", kReferenceData + GetParam().genotypeFile, "--output", report};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return test::runCli(dir.root(), args);
  }
};

TEST_P(ResultsOfARun, HoldsTheReportsNumbersAndLeavesTheReportAsItWas) {
  const test::CliOutcome plain = run("plain.txt", {});
  const test::CliOutcome with = run("report.txt", {"--results", "results.json"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.err, plain.err);  // the settings' warnings, if any
  // The run is the same with or without the results file.
  EXPECT_EQ(dir.read("report.txt"), dir.read("plain.txt"));
  std::string log = plain.out;
  log.replace(log.find("plain.txt\n"), 9, "report.txt");
  EXPECT_EQ(with.out, log);

  const Json doc = Json::parse(dir.read("results.json"));
  const int P = static_cast<int>(doc["populations"].size());
  const Checked n = checkReportAgainstDocument(dir.read("report.txt"), doc);
  int alleleCount = 0;
  for (const Json& locus : doc["alleles"]) alleleCount += static_cast<int>(locus.size());
  EXPECT_EQ(n.alleles, P * alleleCount);
  EXPECT_EQ(n.inbreeding, P);
  EXPECT_EQ(n.rates, P * P);
  EXPECT_EQ(n.changes, 3);
  EXPECT_EQ(n.individuals, static_cast<int>(doc["individuals"].size()));

  // Assignments: counts add up to the samples, probabilities are their
  // shares, the assignment is the most sampled (source, time).
  const int tallied = doc["samples"]["tallied"];
  int nonZero = 0;
  for (const Json& ind : doc["individuals"]) {
    int sum = 0, best = -1;
    std::string bestSource;
    int bestTime = 0;
    for (int p = 0; p < P; ++p)
      for (int t = 0; t < 3; ++t) {
        const int c = ind["counts"][p][t];
        sum += c;
        nonZero += c != 0;
        EXPECT_DOUBLE_EQ(ind["probabilities"][p][t].get<double>(), tallied ? static_cast<double>(c) / tallied : 0.0);
        if (c > best) best = c, bestSource = doc["populations"][p], bestTime = t;
      }
    EXPECT_EQ(sum, tallied);
    if (tallied == 0) {
      EXPECT_TRUE(ind["assignment"].is_null());
    } else {
      EXPECT_EQ(ind["assignment"]["source"], bestSource);
      EXPECT_EQ(ind["assignment"]["time"], bestTime);
      EXPECT_DOUBLE_EQ(ind["assignment"]["probability"].get<double>(), static_cast<double>(best) / tallied);
    }
  }
  EXPECT_EQ(n.assignmentLines, nonZero);
  EXPECT_EQ(doc["migration"]["rows"], "from");
  EXPECT_EQ(doc["migration"]["columns"], "into");
  EXPECT_EQ(doc["settings"]["report"], "report.txt");
  EXPECT_EQ(doc["settings"]["switches"], "111111111111");
}

TEST_P(ResultsOfARun, TablesBesideItAndItsReadingBackGiveTheSameNumbers) {
  ASSERT_EQ(run("report.txt", {"--results", "results.json"}).status, 0);
  const std::string text = dir.read("results.json");
  const results::ResultsOrError read = results::parseResultsJson(text, "results.json");
  ASSERT_EQ(read.error, "");
  EXPECT_EQ(results::resultsJson(read.results), text);

  const Json doc = Json::parse(text);
  const Lines migration = test::splitLines(dir.read("results.migration.tsv"));
  const std::size_t P = doc["populations"].size();
  ASSERT_EQ(migration.size(), 1 + P * P);
  EXPECT_EQ(migration[0], "from\tinto\tmean\tsd\tlower_2.5\tupper_97.5");
  for (std::size_t i = 0; i < P; ++i)
    for (std::size_t j = 0; j < P; ++j) {
      std::istringstream row(migration[1 + i * P + j]);
      std::string from, into;
      double mean, sd, lower, upper;
      row >> from >> into >> mean >> sd >> lower >> upper;
      EXPECT_EQ(from, doc["populations"][i]);
      EXPECT_EQ(into, doc["populations"][j]);
      EXPECT_EQ(mean, doc["migration"]["mean"][i][j].get<double>());
      EXPECT_EQ(sd, doc["migration"]["sd"][i][j].get<double>());
      EXPECT_EQ(lower, doc["migration"]["lower"][i][j].get<double>());
      EXPECT_EQ(upper, doc["migration"]["upper"][i][j].get<double>());
    }

  const Lines assignments = test::splitLines(dir.read("results.assignments.tsv"));
  ASSERT_EQ(assignments.size(), 1 + doc["individuals"].size());
  for (std::size_t k = 0; k < doc["individuals"].size(); ++k) {
    const Json& ind = doc["individuals"][k];
    std::vector<std::string> fields;
    std::istringstream row(assignments[1 + k]);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5 + 3 * P) << assignments[1 + k];
    EXPECT_EQ(fields[0], ind["individual"]);
    EXPECT_EQ(fields[1], ind["population"]);
    if (!ind["assignment"].is_null()) {
      EXPECT_EQ(fields[2], ind["assignment"]["source"]);
      EXPECT_EQ(fields[3], std::to_string(ind["assignment"]["time"].get<int>()));
    }
    for (std::size_t p = 0; p < P; ++p)
      for (int t = 0; t < 3; ++t)
        EXPECT_EQ(std::stod(fields[5 + 3 * p + t]), ind["probabilities"][p][t].get<double>());
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ResultsOfARun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ResultsOfARun, TheIntervalsComeFromTheLast2000Samples) {
  test::ScratchDir dir;
  const RunCase& c = kRuns[2];
  Lines args = {"run", kReferenceData + c.genotypeFile, "--output", "report.txt", "--results", "r.json"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(test::runCli(dir.root(), args).status, 0);
  const Json doc = Json::parse(dir.read("r.json"));
  EXPECT_EQ(doc["samples"]["tallied"], 2499);
  EXPECT_EQ(doc["samples"]["stored"], 2000);
}

// With --chains every chain writes the results file its single run writes.
TEST(ResultsOfChains, EachChainWritesTheResultsOfItsSingleRun) {
  test::ScratchDir chains, single;
  const Lines common = {"run", kReferenceData + "reference/two-pops.txt", "--iterations", "2000", "--burn-in", "500",
                        "--sampling-frequency", "10", "--quiet"};
  Lines args = common;
  args.insert(args.end(), {"--output", "report.txt", "--chains", "2", "--results", "r.json"});
  const test::CliOutcome o = test::runCli(chains.root(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  for (const char* seed : {"10", "11"}) {
    const std::string name = std::string("r.seed") + seed;
    args = common;
    args.insert(args.end(), {"--seed", seed, "--output", std::string("report.seed") + seed + ".txt", "--results",
                             name + ".json"});
    ASSERT_EQ(test::runCli(single.root(), args).status, 0);
    for (const char* suffix : {".json", ".migration.tsv", ".assignments.tsv"})
      EXPECT_EQ(chains.read(name + suffix), single.read(name + suffix)) << name << suffix;
  }
}

// A GENEPOP file runs as its converted copy; the results name the file given.
TEST(ResultsOfARun, NameTheImportedFileAsGiven) {
  test::ScratchDir dir;
  const std::string genepop = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/formats/files/dataset.gen";
  const Lines common = {"run", genepop, "--iterations", "200", "--burn-in", "50", "--sampling-frequency", "10"};
  Lines single = common, chains = common;
  single.insert(single.end(), {"--output", "report.txt", "--results", "r.json"});
  chains.insert(chains.end(), {"--output", "c.txt", "--chains", "2", "--quiet", "--results", "c.json"});
  ASSERT_EQ(test::runCli(dir.root(), single).status, 0);
  ASSERT_EQ(test::runCli(dir.root(), chains).status, 0);
  for (const char* file : {"r.json", "c.seed10.json", "c.seed11.json"})
    EXPECT_EQ(Json::parse(dir.read(file))["settings"]["genotypeFile"], genepop) << file;
}

struct RefusedCase {
  const char* name;
  Lines options;
  const char* message;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedResultsFile : public ::testing::TestWithParam<RefusedCase> {};

// Refused before the run starts: no report is written.
TEST_P(RefusedResultsFile, EndsWithStatusOneBeforeTheRun) {
  test::ScratchDir dir;
  dir.write("genotypes.txt", test::ScratchDir::readFile(kReferenceData + "cases/tiny-two.txt"));
  Lines args = {"run", "genotypes.txt", "--iterations", "20", "--burn-in", "5", "--sampling-frequency", "10"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const test::CliOutcome o = test::runCli(dir.root(), args);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, std::string(GetParam().message) + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path("report.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.path("no/such/folder")));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedResultsFile,
    ::testing::Values(
        RefusedCase{"FolderMissing", {"--output", "report.txt", "--results", "no/such/folder/r.json"},
                    "Can't write results file no/such/folder/r.json: No such file or directory"},
        RefusedCase{"TheReportItself", {"--output", "report.txt", "--results", "./report.txt"},
                    "The results file must not be the report file."},
        RefusedCase{"ATableOnTheReport", {"--output", "report.txt.migration.tsv", "--results", "report.txt"},
                    "The results file must not be the report file."},
        RefusedCase{"TheGenotypeFile", {"--output", "report.txt", "--results", "genotypes.txt"},
                    "The results file must not be the genotype file."},
        RefusedCase{"TheTrace", {"--output", "report.txt", "--trace", "r.json", "--results", "r.json"},
                    "The results file must not be the trace file."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace migrastat

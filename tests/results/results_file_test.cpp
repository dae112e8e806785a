// The results file of `run --results` read back and held against the report
// of the same run, line by line: every number the report prints must be the
// document's number printed the report's way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// An absolute path built at compile time, so that the input is found although each run works in a
// scratch directory.
const std::string kReferenceData = std::string(MIGRASTAT_SOURCE_DIR) + "/tests/end_to_end/";

// The name becomes part of the test's name, for which GoogleTest takes only letters, digits and
// underscores.
struct RunCase {
  const char* name;
  const char* genotypeFile;  // under tests/end_to_end
  Lines options;
};

// Every run turns all switches on, because the walk through the report expects each section to be
// there. Tests below pick runs by position, kRuns[2] for its many samples and kRuns[3] for having
// none, so a new run belongs at the end.
const RunCase kRuns[] = {
    {"FivePopulationsWithTraceAndHistograms",
     "reference/five-pops.txt",
     {"--seed", "12345", "--iterations", "3000", "--burn-in", "500", "--sampling-frequency", "25", "--delta-p", "0.3",
      "--switches", "111111111111"}},
    {"MissingDataUnderTheFirstPublishedMoves",
     "reference/three-pops-missing.txt",
     {"--seed", "7", "--iterations", "4000", "--burn-in", "1000", "--sampling-frequency", "10", "--uncorrected-moves",
      "--switches", "111111111111"}},
    // 2500 samples: the ring store of the intervals holds only the last 2000.
    {"MoreSamplesThanTheIntervalsKeep",
     "reference/two-pops.txt",
     {"--seed", "99", "--iterations", "25000", "--burn-in", "0", "--sampling-frequency", "10", "--switches",
      "111111111111"}},
    {"NoSampleAfterTheBurnIn",
     "cases/tiny-two.txt",
     {"--seed", "5", "--iterations", "100", "--burn-in", "99", "--sampling-frequency", "10", "--switches",
      "111111111111"}},
};

// GoogleTest finds this through the type's namespace and shows the name where it would otherwise
// print the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The document holds more digits than the report, so its number goes through the report's
// formatter and the two are compared as text.
std::string real(const Json& x) { return formatReal(x.get<double>()); }

// Walks the report and checks each number it prints against the document;
// counts what it checked so that a report the walk misreads cannot pass.
struct Checked {
  int alleles = 0, inbreeding = 0, assignmentLines = 0, individuals = 0, rates = 0, changes = 0;
};

// Goes through the report once, keeping the current section, population, locus and individual,
// since a line of numbers does not say by itself where it belongs. The report counts populations
// from 1 or names them by label, while the document's arrays start at 0. The counters show the
// caller how many lines of each kind were recognised.
Checked checkReportAgainstDocument(const std::string& report, const Json& doc) {
  Checked n;
  const Json& pops = doc["populations"];
  const auto popIndex = [&](const std::string& label) {
    for (std::size_t p = 0; p < pops.size(); ++p)
      if (pops[p] == label) return static_cast<int>(p);
    // A lambda that returns a value cannot use ASSERT, so the failure is recorded and index 0 lets
    // the walk go on within bounds.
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
    // A line of stars opens a section, which stays current until the next one. The text is needed
    // because some lines look alike in two sections.
    if (line.rfind("*****", 0) == 0) {
      section = line;
      continue;
    }
    if (section.find("ALLELE FREQUENCIES") != std::string::npos) {
      if (line.rfind("for population ", 0) == 0) {
        pop = popIndex(line.substr(15));
        // Every population lists all loci again, so the count restarts. It starts at -1 because
        // each locus heading moves it on before it is used.
        locus = -1;
      }
      if (line.rfind("for locus ", 0) == 0) {
        EXPECT_EQ(doc["loci"][++locus], line.substr(10));
        allele = 0;
      }
      if (std::regex_match(line, m, alleleLine)) {
        // Only lines with a mean move the allele on. The histogram lines in between match none of
        // the patterns and are passed over.
        const Json& a = doc["alleleFrequencies"][pop]["loci"][locus]["alleles"][allele++];
        EXPECT_EQ(a["allele"], m[1].str());
        EXPECT_EQ(real(a["mean"]), m[2].str()) << line;
        EXPECT_EQ(real(a["sd"]), m[3].str()) << line;
        ++n.alleles;
      }
    } else if (std::regex_match(line, m, fLine)) {
      // This line gives the population's index, not its label, so "population 1" is entry 0.
      const Json& f = doc["inbreeding"][std::stoi(m[1]) - 1];
      EXPECT_EQ(real(f["mean"]), m[2].str()) << line;
      EXPECT_EQ(real(f["sd"]), m[3].str()) << line;
      ++n.inbreeding;
    } else if (line.rfind("results for individual ", 0) == 0) {
      // Individuals are matched by position and the name is then compared, so the report and the
      // document must list them in the same order.
      ++individual;
      EXPECT_EQ(doc["individuals"][individual]["individual"], line.substr(23));
      ++n.individuals;
    } else if (section.find("INDIVIDUAL ASSIGNMENTS") != std::string::npos && std::regex_match(line, m, assignLine)) {
      // The population counts from 1 and the time from 0: "pop 2 at time 1" is counts[1][1]. The
      // summaries per population print lines of the same form with labels instead of indices,
      // which is why the branch also asks for the section.
      EXPECT_EQ(doc["individuals"][individual]["counts"][std::stoi(m[1]) - 1][std::stoi(m[2])].get<int>(),
                std::stoi(m[3]))
          << line;
      ++n.assignmentLines;
    } else if (line.rfind("The migration rates into population ", 0) == 0) {
      // The heading sets the column and each "From" line the row of the matrices. Both hold for
      // the mean and interval lines that follow.
      into = popIndex(line.substr(36));
    } else if (line.rfind("   From population ", 0) == 0) {
      from = popIndex(line.substr(19));
    } else if (std::regex_match(line, m, meanLine)) {
      EXPECT_EQ(real(doc["migration"]["mean"][from][into]), m[1].str()) << line;
      EXPECT_EQ(real(doc["migration"]["sd"][from][into]), m[2].str()) << line;
    } else if (std::regex_match(line, m, intervalLine)) {
      EXPECT_EQ(real(doc["migration"]["lower"][from][into]), m[1].str()) << line;
      EXPECT_EQ(real(doc["migration"]["upper"][from][into]), m[2].str()) << line;
      // Counted at the interval, the last line of a pair, so a pair printed without one is missed
      // by the caller's P * P check.
      ++n.rates;
    } else if (std::regex_match(line, m, changeLine)) {
      const char* key = m[1] == "P" ? "alleleFrequencies" : m[1] == "F" ? "inbreeding" : "migrationRates";
      const Json& a = doc["acceptance"][key];
      EXPECT_EQ(a["accepted"].get<long>(), std::stol(m[2]));
      // Each kind of move is proposed once per iteration, burn-in included, so the proposals equal
      // the iterations set.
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

  // Paths are relative to the scratch directory, so two calls in one test share it and need
  // different report names. The extra arguments come last.
  test::CliOutcome run(const std::string& report, const Lines& extra) {
    Lines args = {"run", kReferenceData + GetParam().genotypeFile, "--output", report};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return test::runCli(dir.root(), args);
  }
};

TEST_P(ResultsOfARun, HoldsTheReportsNumbersAndLeavesTheReportAsItWas) {
  // The same options run twice, once without and once with a results file. Everything except the
  // file names has to agree.
  const test::CliOutcome plain = run("plain.txt", {});
  const test::CliOutcome with = run("report.txt", {"--results", "results.json"});
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_EQ(with.err, plain.err);  // the settings' warnings, if any
  // The run is the same with or without the results file.
  EXPECT_EQ(dir.read("report.txt"), dir.read("plain.txt"));
  std::string log = test::logLines(plain.out);
  // The log names the report, so that name is exchanged before the comparison. The newline in the
  // search picks the place where the name ends a line, and the 9 characters replaced leave it
  // standing.
  log.replace(log.find("plain.txt\n"), 9, "report.txt");
  EXPECT_EQ(test::logLines(with.out), log);
  // Without --results the tables are written beside the report all the same,
  // and the answer is the same but for the files it names.
  EXPECT_EQ(dir.read("plain.migration.tsv"), dir.read("results.migration.tsv"));
  EXPECT_EQ(dir.read("plain.assignments.tsv"), dir.read("results.assignments.tsv"));
  // The tables take their names from the results file if there is one, else from the report. The
  // two answers can therefore only be compared from the matrix on, below the lines that name
  // files.
  const std::string plainAnswer = test::answerBlock(plain.out), answer = test::answerBlock(with.out);
  EXPECT_NE(answer.find("Results: results.json\nTables: results.migration.tsv, results.assignments.tsv\n"),
            std::string::npos)
      << answer;
  EXPECT_NE(plainAnswer.find("Report: plain.txt\nTables: plain.migration.tsv, plain.assignments.tsv\n"),
            std::string::npos)
      << plainAnswer;
  EXPECT_EQ(answer.substr(answer.find("Migration rates")), plainAnswer.substr(plainAnswer.find("Migration rates")));

  const Json doc = Json::parse(dir.read("results.json"));
  const int P = static_cast<int>(doc["populations"].size());
  // The walk checks only lines it recognises, so a change in the report's wording could leave it
  // with nothing to check. The totals below rule that out: each allele and locus once per
  // population, each ordered pair including a population with itself, and the three kinds of move.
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
    // Starting at -1 lets the first cell win even with a count of 0. The strict comparison below
    // keeps the earlier cell on a tie: the lower population, then the lower time.
    int sum = 0, best = -1;
    std::string bestSource;
    int bestTime = 0;
    for (int p = 0; p < P; ++p)
      for (int t = 0; t < 3; ++t) {
        const int c = ind["counts"][p][t];
        sum += c;
        nonZero += c != 0;
        // With no samples the shares are defined as 0, which avoids a division by zero, and the
        // assignment is null.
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
  // The report prints only assignments that occurred, so its lines match the cells above zero. In
  // the run without samples both are 0.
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
  // Writing what was read must give the same text, byte for byte, so the reader may lose no
  // member, no digit and no order.
  EXPECT_EQ(results::resultsJson(read.results), text);

  const Json doc = Json::parse(text);
  const Lines migration = test::splitLines(dir.read("results.migration.tsv"));
  const std::size_t P = doc["populations"].size();
  // One heading, then a row per ordered pair with the source population varying slowest: for P =
  // 2, from 1 into 0 is row 1 + 1 * 2 + 0 = 3.
  ASSERT_EQ(migration.size(), 1 + P * P);
  EXPECT_EQ(migration[0], "from\tinto\tmean\tsd\tlower_2.5\tupper_97.5");
  for (std::size_t i = 0; i < P; ++i)
    for (std::size_t j = 0; j < P; ++j) {
      std::istringstream row(migration[1 + i * P + j]);
      std::string from, into;
      double mean, sd, lower, upper;
      // Extraction splits at any blank, so this way of reading needs population labels without
      // blanks, unlike the tab split used for the assignments.
      row >> from >> into >> mean >> sd >> lower >> upper;
      EXPECT_EQ(from, doc["populations"][i]);
      EXPECT_EQ(into, doc["populations"][j]);
      // Compared without tolerance: the table must carry enough digits to give back the very same
      // double.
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
    // Five leading fields, then three times for each population. With P = 2 a row has 11 fields,
    // and the share of the second population at time 2 is fields[5 + 3 + 2], the last one.
    ASSERT_EQ(fields.size(), 5 + 3 * P) << assignments[1 + k];
    EXPECT_EQ(fields[0], ind["individual"]);
    EXPECT_EQ(fields[1], ind["population"]);
    // Populations by their labels, as the JSON has them, never by number.
    const std::vector<std::string> labels = doc["populations"].get<std::vector<std::string>>();
    EXPECT_NE(std::find(labels.begin(), labels.end(), fields[1]), labels.end()) << fields[1];
    if (!ind["assignment"].is_null())
      EXPECT_NE(std::find(labels.begin(), labels.end(), fields[2]), labels.end()) << fields[2];
    // Without an assignment there is no source or time to compare, so these two fields are left
    // unchecked.
    if (!ind["assignment"].is_null()) {
      EXPECT_EQ(fields[2], ind["assignment"]["source"]);
      EXPECT_EQ(fields[3], std::to_string(ind["assignment"]["time"].get<int>()));
    }
    for (std::size_t p = 0; p < P; ++p)
      for (int t = 0; t < 3; ++t) EXPECT_EQ(std::stod(fields[5 + 3 * p + t]), ind["probabilities"][p][t].get<double>());
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ResultsOfARun, ::testing::ValuesIn(kRuns),
                         [](const auto& info) { return std::string(info.param.name); });

// TEST builds on the plain test class even though the suite has the fixture's name, so the scratch
// directory is made here and there is no GetParam().
TEST(ResultsOfARun, TheIntervalsComeFromTheLast2000Samples) {
  test::ScratchDir dir;
  const RunCase& c = kRuns[2];
  Lines args = {"run", kReferenceData + c.genotypeFile, "--output", "report.txt", "--results", "r.json"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(test::runCli(dir.root(), args).status, 0);
  const Json doc = Json::parse(dir.read("r.json"));
  // Means and counts cover all tallied samples, the intervals only the stored ones. The 2499 fits
  // iterations numbered from 0 to 24999 with every tenth one above the burn-in of 0 taken: 10, 20,
  // ..., 24990.
  EXPECT_EQ(doc["samples"]["tallied"], 2499);
  EXPECT_EQ(doc["samples"]["stored"], 2000);
}

// With --chains every chain writes the results file its single run writes.
TEST(ResultsOfChains, EachChainWritesTheResultsOfItsSingleRun) {
  // Two directories, because the chains and the single runs write files of the same names.
  test::ScratchDir chains, single;
  const Lines common = {"run",
                        kReferenceData + "reference/two-pops.txt",
                        "--iterations",
                        "2000",
                        "--burn-in",
                        "500",
                        "--sampling-frequency",
                        "10",
                        "--quiet"};
  Lines args = common;
  args.insert(args.end(), {"--output", "report.txt", "--chains", "2", "--results", "r.json"});
  const test::CliOutcome o = test::runCli(chains.root(), args);
  ASSERT_EQ(o.status, 0) << o.err;
  // No seed is given for the chains; these are the seeds they take by default, and each chain puts
  // its own into its file names.
  for (const char* seed : {"10", "11"}) {
    const std::string name = std::string("r.seed") + seed;
    // The document records the report's name, so the single run must use the name its chain gets,
    // such as report.seed10.txt. With any other name the JSON files would differ although the
    // numbers agree.
    args = common;
    args.insert(args.end(),
                {"--seed", seed, "--output", std::string("report.seed") + seed + ".txt", "--results", name + ".json"});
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
  // The single run and both chains must record the path exactly as it was passed on the command
  // line.
  for (const char* file : {"r.json", "c.seed10.json", "c.seed11.json"})
    EXPECT_EQ(Json::parse(dir.read(file))["settings"]["genotypeFile"], genepop) << file;
}

// A document whose parts do not fit one another is refused with what is
// wrong, never read into results that the writer or a figure would index
// out of their bounds.
TEST(ResultsDocument, WhosePartsDoNotFitIsRefused) {
  const std::string base =
      test::ScratchDir::readFile(std::string(MIGRASTAT_SOURCE_DIR) + "/fuzz/seeds/results_reader/two-pops.json");
  // The unchanged document must be accepted, so that each error below can only come from the one
  // change made to it.
  ASSERT_EQ(results::parseResultsJson(base, "r.json").error, "");
  const struct {
    const char* what;
    // A plain function pointer is enough, since none of the lambdas captures anything. The
    // document is an ordered_json, which keeps the members in the order of the file.
    void (*change)(nlohmann::ordered_json&);
    const char* error;
  } cases[] = {
      {"an assignment time of 3", [](nlohmann::ordered_json& d) { d["individuals"][0]["assignment"]["time"] = 3; },
       "r.json: the assignment time of individual 'A1' is not 0, 1 or 2"},
      {"a negative assignment time", [](nlohmann::ordered_json& d) { d["individuals"][1]["assignment"]["time"] = -1; },
       "r.json: the assignment time of individual 'A2' is not 0, 1 or 2"},
      {"one inbreeding entry fewer", [](nlohmann::ordered_json& d) { d["inbreeding"].erase(1); },
       "r.json: inbreeding is not one entry per population"},
      {"an allele list fewer", [](nlohmann::ordered_json& d) { d["alleles"].erase(0); },
       "r.json: alleles are not one list per locus"},
      {"an allele frequency fewer",
       [](nlohmann::ordered_json& d) { d["alleleFrequencies"][1]["loci"][0]["alleles"].erase(0); },
       "r.json: alleleFrequencies are not one entry per population, locus and allele"},
      {"a population's frequencies fewer", [](nlohmann::ordered_json& d) { d["alleleFrequencies"].erase(0); },
       "r.json: alleleFrequencies are not one entry per population, locus and allele"},
      {"move rules of another name", [](nlohmann::ordered_json& d) { d["settings"]["moves"] = "as first published"; },
       "r.json: settings.moves \"as first published\" names no move rules"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Parsed anew for each case, so that the changes do not add up.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(base);
    c.change(doc);
    // The whole message is compared, including the name passed in, which the reader uses only to
    // say where the error is.
    EXPECT_EQ(results::parseResultsJson(doc.dump(), "r.json").error, c.error);
  }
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
  // The input is copied into the scratch directory so that a case can name it as the results file
  // by a relative path.
  dir.write("genotypes.txt", test::ScratchDir::readFile(kReferenceData + "cases/tiny-two.txt"));
  Lines args = {"run", "genotypes.txt", "--iterations", "20", "--burn-in", "5", "--sampling-frequency", "10"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  const test::CliOutcome o = test::runCli(dir.root(), args);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  // The message must be all there is on the error stream, and the output stream stays empty.
  EXPECT_EQ(o.err, std::string(GetParam().message) + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.path("report.txt")));
  // The missing folder must not be created on the way to the refusal.
  EXPECT_FALSE(std::filesystem::exists(dir.path("no/such/folder")));
}

// The options give the same file in different ways: "./report.txt" is the report in another
// spelling, and in ATableOnTheReport the clash is with a table written beside the results file,
// which gets the same message as the results file itself.
INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedResultsFile,
    ::testing::Values(
        RefusedCase{"FolderMissing",
                    {"--output", "report.txt", "--results", "no/such/folder/r.json"},
                    "Can't write results file no/such/folder/r.json: the folder 'no/such/folder' does not exist"},
        RefusedCase{"TheReportItself",
                    {"--output", "report.txt", "--results", "./report.txt"},
                    "The results file must not be the report file."},
        RefusedCase{"ATableOnTheReport",
                    {"--output", "report.txt.migration.tsv", "--results", "report.txt"},
                    "The results file must not be the report file."},
        RefusedCase{"TheGenotypeFile",
                    {"--output", "report.txt", "--results", "genotypes.txt"},
                    "The results file must not be the genotype file."},
        RefusedCase{"TheTrace",
                    {"--output", "report.txt", "--trace", "r.json", "--results", "r.json"},
                    "The results file must not be the trace file."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace migrastat

namespace migrastat {
namespace {

// The deviance is that of every sampled state, not only of those the
// intervals keep: here, over the 2499 lines of the trace.
TEST(ResultsOfARun, TheDevianceIsThatOfTheTracedStates) {
  test::ScratchDir dir;
  const RunCase& c = kRuns[2];
  Lines args = {"run",  kReferenceData + c.genotypeFile, "--output", "report.txt", "--results", "r.json", "--trace",
                "t.log"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  ASSERT_EQ(test::runCli(dir.root(), args).status, 0);
  const Json doc = Json::parse(dir.read("r.json"));
  std::vector<long double> deviances;
  bool header = true;
  std::size_t column = 0;
  for (const std::string& line : test::splitLines(dir.read("t.log"))) {
    // Blank lines and lines starting with '#' are no samples, and they may also stand before the
    // column names.
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    if (header) {
      // The column is found by its name, so others may be added to the trace or moved. A name that
      // is not found gives cells.size(), which the next line catches.
      column = static_cast<std::size_t>(std::find(cells.begin(), cells.end(), "logL") - cells.begin());
      ASSERT_LT(column, cells.size());
      header = false;
      continue;
    }
    // The deviance is minus twice the log likelihood, so a logL of -40 gives 80.
    deviances.push_back(-2 * std::stold(cells[column]));
  }
  ASSERT_EQ(deviances.size(), 2499u);
  long double sum = 0, squares = 0;
  for (const long double d : deviances) sum += d;
  const long double mean = sum / deviances.size();
  // A second pass, as it needs the finished mean. The deviation divides by n - 1, as the report's
  // deviations do.
  for (const long double d : deviances) squares += (d - mean) * (d - mean);
  const double sd = static_cast<double>(std::sqrt(squares / (deviances.size() - 1)));
  // Both tolerances are relative, as the size of the deviance depends on the data.
  EXPECT_NEAR(doc["deviance"]["D"].get<double>(), static_cast<double>(mean),
              1e-12 * std::fabs(static_cast<double>(mean)));
  EXPECT_NEAR(doc["deviance"]["sd"].get<double>(), sd, 1e-9 * sd);
  // Run without --tune, the document must not have these members at all, not even as null.
  EXPECT_FALSE(doc["settings"].contains("tuning"));
  EXPECT_FALSE(doc["acceptance"].contains("afterBurnIn"));

  // Nothing sampled: no deviance.
  test::ScratchDir none;
  // The run whose burn-in leaves no sample. Its deviance must be null, which a reader can tell
  // from a real deviance of 0.
  const RunCase& empty = kRuns[3];
  Lines noSample = {"run", kReferenceData + empty.genotypeFile, "--output", "report.txt", "--results", "r.json"};
  noSample.insert(noSample.end(), empty.options.begin(), empty.options.end());
  ASSERT_EQ(test::runCli(none.root(), noSample).status, 0);
  EXPECT_TRUE(Json::parse(none.read("r.json"))["deviance"]["D"].is_null());
}

// On the bundled example, from windows far too wide or too narrow, the tuned
// chain's acceptance after the burn-in lies nearer 30% than the untuned
// chain's; the deltas reached are those the report and the log give.
TEST(ResultsOfARun, TuningMovesTheAcceptanceTowardsItsTarget) {
  test::ScratchDir dir;
  const std::string example = std::string(MIGRASTAT_SOURCE_DIR) + "/examples/three-populations.txt";
  // All three windows start at 1 or all at 0.01, so the tuning has to work in both directions.
  const Lines starts[] = {{"--delta-p", "1", "--delta-m", "1", "--delta-f", "1"},
                          {"--delta-p", "0.01", "--delta-m", "0.01", "--delta-f", "0.01"}};
  const char* moves[] = {"alleleFrequencies", "inbreeding", "migrationRates"};
  for (const Lines& start : starts) {
    Json doc[2];
    std::string out;
    // The untuned run comes first and the tuned one writes over its files. The checks below read
    // report.txt and r.json from the directory and need those of the tuned run, so the order
    // matters.
    for (int tuned = 0; tuned < 2; ++tuned) {
      Lines args = {"run",       example,        "--seed",
                    "11",        "--iterations", "60000",
                    "--burn-in", "30000",        "--sampling-frequency",
                    "100",       "--output",     "report.txt",
                    "--results", "r.json",       "--quiet"};
      args.insert(args.end(), start.begin(), start.end());
      if (tuned) args.push_back("--tune");
      const test::CliOutcome o = test::runCli(dir.root(), args);
      ASSERT_EQ(o.status, 0) << o.err;
      doc[tuned] = Json::parse(dir.read("r.json"));
      if (tuned) out = o.out;
    }
    const Json& tuning = doc[1]["settings"]["tuning"];
    ASSERT_TRUE(tuning.is_object()) << doc[1]["settings"].dump();
    EXPECT_EQ(tuning["target"], 0.3);
    EXPECT_EQ(tuning["batchIterations"], 1000);
    for (const char* move : moves) {
      const Json& after = doc[1]["acceptance"]["afterBurnIn"][move];
      // Only iterations after the burn-in count here: numbered from 0, those are 30001 to 59999.
      EXPECT_EQ(after["proposed"], 29999);
      const double tunedRate = after["rate"].get<double>();
      // Untuned, the whole run has the same windows throughout.
      const double plainRate = doc[0]["acceptance"][move]["rate"].get<double>();
      // Being nearer to 0.3 than the untuned run is not enough if that one is very far off, so the
      // next check also wants the rate between 0.24 and 0.36.
      EXPECT_LT(std::fabs(tunedRate - 0.3), std::fabs(plainRate - 0.3)) << move << ' ' << start[1];
      EXPECT_LT(std::fabs(tunedRate - 0.3), 0.06) << move << ' ' << start[1];
    }
    char line[200];
    // The log and the report give the deltas to three digits while the document has them in full,
    // so they are formatted the same way before the text is searched for.
    std::snprintf(line, sizeof line, "Deltas tuned in the burn-in: deltap %.3g, deltam %.3g, deltaF %.3g\n",
                  tuning["deltaP"].get<double>(), tuning["deltaM"].get<double>(), tuning["deltaF"].get<double>());
    EXPECT_NE(out.find(line), std::string::npos) << out;
    const std::string report = dir.read("report.txt");
    // The buffer is used again, which is possible because the log has already been checked against
    // its first content.
    std::snprintf(line, sizeof line, "deltap (allele freq) is %.3g\ndeltam (mig rate) is %.3g\n",
                  tuning["deltaP"].get<double>(), tuning["deltaM"].get<double>());
    EXPECT_NE(report.find(std::string("DELTAS TUNED IN THE BURN-IN **************\n") + line), std::string::npos)
        << report.substr(report.size() - 400);
    EXPECT_NE(report.find("the deltas above are tuned in the burn-in towards an acceptance rate of 0.3, in batches "
                          "of 1000 iterations (the values reached end the report)\n"),
              std::string::npos);
    // Read back, the tuning comes with the document.
    const results::ResultsOrError read = results::parseResultsJson(dir.read("r.json"), "r.json");
    ASSERT_EQ(read.error, "");
    // The same round trip as for the untuned runs, here with the tuning and the acceptance after
    // the burn-in in the document.
    EXPECT_EQ(results::resultsJson(read.results), dir.read("r.json"));
  }
}

}  // namespace
}  // namespace migrastat

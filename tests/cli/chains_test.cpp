// Traces, several chains and their summary, through the real program: a
// trace holds the states the report was tallied from and changes nothing;
// each of several parallel chains is exactly the single run of its seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/chain_runs.h"
#include "diagnose/trace_file.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using test::splitLines;

// Short runs of the bundled example: 39 samples, states 1050 to 2950.
const Lines kShort = {"--iterations",         "3000", "--burn-in",  "1000",
                      "--sampling-frequency", "50",   "--switches", "111111111111"};

class Chains : public ::testing::Test {
 protected:
  test::ScratchDir dir;

  void SetUp() override {
    // The copy gets a fixed short name because the tests expect "genotypes.txt" in the trace
    // header and in messages.
    std::filesystem::copy_file(std::string(MIGRASTAT_SOURCE_DIR) + "/examples/three-populations.txt",
                               dir.path("genotypes.txt"));
  }
  // Puts the short run's settings first and the test's own options after them. Relative names in
  // `more` are resolved in the scratch folder, where the program is started.
  test::CliOutcome run(Lines more) {
    Lines args = {"run", "genotypes.txt"};
    args.insert(args.end(), kShort.begin(), kShort.end());
    args.insert(args.end(), more.begin(), more.end());
    return test::runCli(dir.root(), args);
  }
  test::CliOutcome cli(const Lines& args) { return test::runCli(dir.root(), args); }
};

// The search goes on after the inserted text, so a `to` that contains `from` is not replaced
// again. `from` must not be empty: an empty string is found at every position and the loop would
// not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// The report's mean of the rate from population `from` into `into`.
double reportedRateMean(const std::string& report, const std::string& from, const std::string& into) {
  // Each search starts where the one before it matched, which ties the mean to the right source
  // within the right section. The newline after the name keeps Pop1 from matching a name that
  // merely begins with it. A failed search passes npos on, and find from npos fails too, so one
  // check after the three searches is enough.
  const std::size_t section = report.find("The migration rates into population " + into + "\n");
  const std::size_t source = report.find("   From population " + from + "\n", section);
  const std::string key = "mean for this distribution is ";
  const std::size_t mean = report.find(key, source);
  // NAN makes the caller's EXPECT_NEAR fail, since a comparison with NaN is false; a missing
  // section cannot pass as a rate of zero.
  if (section == std::string::npos || source == std::string::npos || mean == std::string::npos) return NAN;
  return std::stod(report.substr(mean + key.size()));
}

TEST_F(Chains, ATraceHoldsEverySampledStateAndChangesNothing) {
  // The two runs share seed and settings and differ only in the report's name and the trace, so a
  // random draw used up by tracing would show as a different report.
  const test::CliOutcome plain = run({"--seed", "10", "--output", "plain.txt"});
  const test::CliOutcome traced = run({"--seed", "10", "--output", "traced.txt", "--trace", "t.log"});
  ASSERT_EQ(traced.status, 0) << traced.err;
  EXPECT_EQ(traced.err, "");
  EXPECT_EQ(dir.read("traced.txt"), dir.read("plain.txt"));
  // The output names the report files, so both names are brought to the same "R" before comparing.
  EXPECT_EQ(replaceAll(traced.out, "traced", "R"), replaceAll(plain.out, "plain", "R"));

  const Lines lines = splitLines(dir.read("t.log"));
  // Eleven header lines and the line of column names, which the checks below index directly.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 11),
            (Lines{"# migrastat-cli 1.2", "# input: genotypes.txt", "# seed: 10", "# iterations: 3000",
                   "# burn-in: 1000", "# sampling frequency: 50", "# delta-p: 0.15", "# delta-m: 0.15",
                   "# delta-f: 0.15", "# moves: corrected", "# report: traced.txt"}));
  // In m[from][into] the source runs fastest: the three rates into Pop1 come first, then those
  // into Pop2. The index into the trace's values further down depends on this order.
  EXPECT_EQ(lines[11],
            "state\tlogL(M,t|m)\tlogL(X|S;M,t,F,p)\tlogL\t"
            "m[Pop1][Pop1]\tm[Pop2][Pop1]\tm[Pop3][Pop1]\tm[Pop1][Pop2]\tm[Pop2][Pop2]\tm[Pop3][Pop2]\t"
            "m[Pop1][Pop3]\tm[Pop2][Pop3]\tm[Pop3][Pop3]\tF[Pop1]\tF[Pop2]\tF[Pop3]");
  // Reals as viewers want them; nothing but tabs between fields.
  const std::regex real(R"((-?[0-9]+\.[0-9]+(e[-+][0-9]+)?|-?[0-9]+e[-+][0-9]+|NaN|-?Infinity))");
  // States 1050 to 2950 in steps of 50 are (2950 - 1050) / 50 + 1 = 39 samples; neither state 1000
  // nor state 3000 is written.
  ASSERT_EQ(lines.size(), 12u + 39u);
  for (std::size_t k = 12; k < lines.size(); ++k) {
    const Lines fields = [&] {
      // Splits at tabs and keeps empty fields, so a doubled tab changes the count instead of going
      // unnoticed. The last field has no tab after it and is added after the loop.
      Lines f;
      std::size_t start = 0;
      for (std::size_t tab; (tab = lines[k].find('\t', start)) != std::string::npos; start = tab + 1)
        f.push_back(lines[k].substr(start, tab - start));
      f.push_back(lines[k].substr(start));
      return f;
    }();
    // One state, three log-likelihoods, nine rates and three F values make 16.
    ASSERT_EQ(fields.size(), 16u) << lines[k];
    EXPECT_EQ(fields[0], std::to_string(1050 + 50 * (k - 12)));
    // A real must have a decimal point or an exponent: "0.5" and "1e-05" pass, a bare "3" does
    // not. Field 0, the state, is a whole number and is left out.
    for (std::size_t c = 1; c < fields.size(); ++c) EXPECT_TRUE(std::regex_match(fields[c], real)) << fields[c];
  }

  // The same states the report's tallies saw: the trace's means are the report's.
  const diagnose::TraceOrError t = diagnose::readTraceFile(dir.path("t.log"));
  ASSERT_EQ(t.error, "");
  const std::string report = dir.read("plain.txt");
  const Lines pops = {"Pop1", "Pop2", "Pop3"};
  for (std::size_t into = 0; into < 3; ++into)
    for (std::size_t from = 0; from < 3; ++from) {
      // The values leave out the state column, so 0 to 2 are the log-likelihoods and the rates
      // start at 3. For into = 1 and from = 2 the index is 3 + 3 + 2 = 8, which is m[Pop3][Pop2].
      const std::vector<double>& x = t.trace.values[3 + 3 * into + from];
      double sum = 0;
      for (const double v : x) sum += v;
      const double reported = reportedRateMean(report, pops[from], pops[into]);
      // The tolerance is relative, as the report's mean is read back from its printed digits.
      EXPECT_NEAR(sum / static_cast<double>(x.size()), reported, 1e-5 * reported) << pops[from] << "->" << pops[into];
    }
  // Exact equality on purpose: the total must still be the sum of its two parts after all three
  // have gone through text.
  for (std::size_t k = 0; k < t.trace.samples(); ++k)
    EXPECT_EQ(t.trace.values[2][k], t.trace.values[0][k] + t.trace.values[1][k]);
}

TEST_F(Chains, EachParallelChainIsTheSingleRunOfItsSeed) {
  // Three threads for three chains, so their progress lines may interleave; the seed prefix is
  // what sorts them out below.
  const test::CliOutcome chains = run({"--seed", "20", "--output", "r.txt", "--chains", "3", "--threads", "3"});
  ASSERT_EQ(chains.status, 0) << chains.err;
  EXPECT_EQ(chains.err, "");
  const Lines out = splitLines(chains.out);
  const auto summaryLine = std::find(out.begin(), out.end(), "Summary of the chains' traces:");
  ASSERT_NE(summaryLine, out.end()) << chains.out;
  std::map<int, std::string> logOf;
  // The loop stops one line short of the heading, so the line directly above it is not held to the
  // seed pattern.
  for (auto line = out.begin(); line != summaryLine - 1; ++line) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*line, m, std::regex(R"(\[seed (2[012])\] (.*))"))) << *line;
    // Collects the lines by seed with the prefix removed. The order within a chain is kept while
    // the order between chains does not matter.
    logOf[std::stoi(m[1])] += m[2].str() + "\n";
  }
  for (int seed = 20; seed <= 22; ++seed) {
    const std::string s = std::to_string(seed);
    // single.txt and single.log are overwritten in each pass, so the comparisons for a seed have
    // to come before the next run.
    const test::CliOutcome single = run({"--seed", s, "--output", "single.txt", "--trace", "single.log"});
    ASSERT_EQ(single.status, 0);
    EXPECT_EQ(dir.read("r.seed" + s + ".txt"), dir.read("single.txt")) << seed;
    // The trace header names its report, the one line where the two files may differ; only that
    // line is evened out, so other differences still fail.
    EXPECT_EQ(replaceAll(dir.read("r.seed" + s + ".trace.log"), "# report: r.seed" + s + ".txt", "# report: R"),
              replaceAll(dir.read("single.log"), "# report: single.txt", "# report: R"))
        << seed;
    EXPECT_EQ(replaceAll(logOf[seed], "r.seed" + s + ".txt", "R"),
              replaceAll(test::logLines(single.out), "single.txt", "R"))
        << seed;
    EXPECT_EQ(dir.read("r.seed" + s + ".migration.tsv"), dir.read("single.migration.tsv")) << seed;
  }

  // The table on standard output is the one in the summary file; the TSV is
  // what diagnose gives for the three traces.
  const std::string table = dir.read("r.summary.txt");
  EXPECT_NE(chains.out.find("Summary of the chains' traces:\n" + table), std::string::npos) << chains.out;
  const test::CliOutcome diagnosed =
      cli({"diagnose", "r.seed20.trace.log", "r.seed21.trace.log", "r.seed22.trace.log", "--tsv", "d.tsv"});
  ASSERT_EQ(diagnosed.status, 0) << diagnosed.err;
  EXPECT_EQ(diagnosed.out, table);
  EXPECT_EQ(dir.read("d.tsv"), dir.read("r.summary.tsv"));
  // A heading and 15 parameters: three log-likelihoods, nine rates and three F values.
  EXPECT_EQ(splitLines(dir.read("d.tsv")).size(), 16u);

  const nlohmann::json j = nlohmann::json::parse(dir.read("r.summary.json"));
  ASSERT_EQ(j["chains"].size(), 3u);
  EXPECT_EQ(j["parameters"].size(), 15u);
  // The parameters keep the trace's column order, so the first rate follows the three
  // log-likelihoods.
  EXPECT_EQ(j["parameters"][3]["parameter"], "m[Pop1][Pop1]");
  for (int k = 0; k < 3; ++k) {
    const nlohmann::json& c = j["chains"][k];
    EXPECT_EQ(c["seed"], 20 + k);
    EXPECT_EQ(c["trace"], "r.seed" + std::to_string(20 + k) + ".trace.log");
    EXPECT_EQ(c["samples"], 39);
    // The report's change counts over the iterations.
    const std::string report = dir.read("r.seed" + std::to_string(20 + k) + ".txt");
    const std::size_t at = report.find("m was changed ");
    ASSERT_NE(at, std::string::npos);
    // The text "m was changed " is 14 characters long, so the count starts at at + 14. It is
    // divided by all 3000 iterations, burn-in included, unlike the tuned chains' rate in the next
    // test.
    EXPECT_EQ(c["acceptance"]["migration_rate"].get<double>(), std::stod(report.substr(at + 14)) / 3000.0);
    // D is -2 x the chain's mean logL, which the JSON also holds.
    EXPECT_NEAR(c["deviance"]["D"].get<double>(), -2 * c["mean_logL"].get<double>(),
                1e-12 * c["deviance"]["D"].get<double>());
    // Compares two truth values: the flag must be set on the chain that lowest_deviance names and
    // clear on the others.
    EXPECT_EQ(c["deviance"]["lowest"].get<bool>(), j["lowest_deviance"] == c["trace"]);
  }
  EXPECT_TRUE(j["chains_apart"].is_boolean());
  EXPECT_NE(table.find("\nDeviance per chain (D = -2 x mean logL; sd and 95% interval of -2 logL):\n"),
            std::string::npos);

  // The answer at the end: the chains pooled, with the summary's verdict.
  const std::string answer = test::answerBlock(chains.out);
  ASSERT_NE(answer, "") << chains.out;
  // Nothing may follow the answer: it has to be the very end of standard output.
  EXPECT_EQ(chains.out.substr(chains.out.size() - answer.size()), answer);
  const Lines lines = splitLines(answer);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 7),
            (Lines{"", "== Answer ==", "Reports: r.seed20.txt to r.seed22.txt", "Summary: r.summary.txt",
                   "Pooled results: r.pooled.json, r.pooled.migration.tsv, r.pooled.assignments.tsv",
                   "Pooled over the 3 chains (seeds 20 to 22).",
                   "Migration rates, mean [95% interval], from the row's population into the column's:"}));
  const nlohmann::json pooled = nlohmann::json::parse(dir.read("r.pooled.json"));
  EXPECT_EQ(pooled["pooled"]["seeds"], nlohmann::json::array({20, 21, 22}));
  // The chains agree only if chains_apart is false and no parameter carries the "rhat" flag. Other
  // flags, such as one for a low ESS, can spoil the verdict but do not count as disagreement.
  bool disagree = j["chains_apart"].get<bool>();
  for (const nlohmann::json& p : j["parameters"])
    for (const nlohmann::json& flag : p["flags"]) disagree |= flag == "rhat";
  EXPECT_EQ(pooled["pooled"]["agree"].get<bool>(), !disagree);
  // The verdict closes the answer, line by line as the pooled file holds it.
  const std::vector<std::string> verdict = pooled["pooled"]["verdict"].get<std::vector<std::string>>();
  ASSERT_FALSE(verdict.empty());
  EXPECT_TRUE(verdict[0] == "converged: no flags (R-hat below 1.01, ESS at least 100 per chain)" ||
              verdict[0].rfind("NOT CONVERGED: ", 0) == 0)
      << verdict[0];
  const auto first = std::find(lines.begin(), lines.end(), "Verdict: " + verdict[0]);
  // The distance to the end shows that nothing follows the verdict, and it keeps the indexing
  // below within the lines. If the first line is not found the distance is 0, which fails because
  // the verdict is not empty.
  ASSERT_EQ(lines.end() - first, static_cast<std::ptrdiff_t>(verdict.size())) << answer;
  // Continuation lines are indented by nine spaces, the width of "Verdict: ".
  for (std::size_t k = 1; k < verdict.size(); ++k)
    EXPECT_EQ(first[static_cast<std::ptrdiff_t>(k)], "         " + verdict[k]);
  // Equal chains: the pooled mean is the mean of the chains' means.
  EXPECT_EQ(pooled["samples"]["tallied"], 3 * 39);
  double sum = 0;
  for (int seed = 20; seed <= 22; ++seed) {
    const Lines rows = splitLines(dir.read("r.seed" + std::to_string(seed) + ".migration.tsv"));
    // Row 2 is the second pair after the heading, from Pop1 into Pop2. Its prefix "Pop1\tPop2\t"
    // is 10 characters long, so substr(10) starts at the mean, and the pair is mean[0][1] in the
    // pooled file.
    ASSERT_EQ(rows[2].rfind("Pop1\tPop2\t", 0), 0u) << rows[2];
    sum += std::stod(rows[2].substr(10));
  }
  EXPECT_NEAR(pooled["migration"]["mean"][0][1].get<double>(), sum / 3, 1e-12);
  // A heading and the nine ordered pairs of three populations.
  EXPECT_EQ(splitLines(dir.read("r.pooled.migration.tsv")).size(), 10u);
}

// Tuned chains: each tunes its own windows, and the summary's acceptance
// rates are those after the burn-in, with the windows each chain sampled
// with, as diagnose reads them from the reports.
TEST_F(Chains, TunedChainsGiveTheAcceptanceOfTheWindowsTheySampledWith) {
  // No --seed is given, so the chains take the default seeds 10 and 11 seen in the file names and
  // log prefixes below.
  const test::CliOutcome o = run({"--output", "r.txt", "--chains", "2", "--tune", "--results", "r.json", "--quiet"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.out.find("[seed 10] Deltas tuned in the burn-in: deltap "), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("[seed 11] Deltas tuned in the burn-in: deltap "), std::string::npos) << o.out;
  const nlohmann::json summary = nlohmann::json::parse(dir.read("r.summary.json"));
  for (int k = 0; k < 2; ++k) {
    const nlohmann::json results = nlohmann::json::parse(dir.read("r.seed" + std::to_string(10 + k) + ".json"));
    const nlohmann::json& after = results["acceptance"]["afterBurnIn"];
    // Counts only the proposals after the burn-in, one fewer than 3000 - 1000 = 2000. A count over
    // the whole run would also mix in proposals made while the windows were still being tuned.
    EXPECT_EQ(after["migrationRates"]["proposed"], 1999);
    EXPECT_EQ(summary["chains"][k]["acceptance"]["migration_rate"], after["migrationRates"]["rate"]);
    EXPECT_EQ(summary["chains"][k]["acceptance"]["allele_frequency"], after["alleleFrequencies"]["rate"]);
  }
  // This first call has the reports beside the traces to read from, so it must come before they
  // are removed below.
  const test::CliOutcome diagnosed = cli({"diagnose", "r.seed10.trace.log", "r.seed11.trace.log"});
  ASSERT_EQ(diagnosed.status, 0) << diagnosed.err;
  EXPECT_EQ(diagnosed.out, dir.read("r.summary.txt"));

  // The results files give the same counts, with no report to read; without
  // either the rates are unknown.
  const Lines traces = {"diagnose", "r.seed10.trace.log", "r.seed11.trace.log"};
  // Repeats --results before each path; the files are matched to the traces by position.
  const auto withResults = [&traces](const Lines& results) {
    Lines args = traces;
    for (const std::string& path : results) args.insert(args.end(), {"--results", path});
    return args;
  };
  // With the reports gone, the rates can only come from the results files. remove returns false
  // for a file that is not there, so this also confirms the reports existed.
  ASSERT_TRUE(std::filesystem::remove(dir.path("r.seed10.txt")));
  ASSERT_TRUE(std::filesystem::remove(dir.path("r.seed11.txt")));
  const test::CliOutcome fromResults = cli(withResults({"r.seed10.json", "r.seed11.json"}));
  ASSERT_EQ(fromResults.status, 0) << fromResults.err;
  EXPECT_EQ(fromResults.out, dir.read("r.summary.txt"));
  // The counterpart of the check above: with neither reports nor results files the table must
  // differ, which shows that the rates did come from the results files.
  EXPECT_NE(cli(traces).out, dir.read("r.summary.txt"));
  // A results file of another run, or one too few, is refused.
  const test::CliOutcome swapped = cli(withResults({"r.seed11.json", "r.seed10.json"}));
  // A mismatch found in the files' contents ends with status 1, while a wrong number of files is a
  // usage error with status 2.
  EXPECT_EQ(swapped.status, 1);
  EXPECT_EQ(swapped.err, "r.seed11.json: is not the results of the run that wrote r.seed10.trace.log\n");
  const test::CliOutcome tooFew = cli(withResults({"r.seed10.json"}));
  EXPECT_EQ(tooFew.status, 2);
  EXPECT_EQ(tooFew.err,
            "--results: give one results file for each trace, in the order of the traces (2 traces, 1 "
            "results files)\n");
}

// Each chain gets its own heated companions, and is the single heated run
// of its seed, whatever the threads: two chains at a time of three chains each.
TEST_F(Chains, EachHeatedChainIsTheSingleHeatedRunOfItsSeed) {
  // The same ladder and swap interval go to the parallel and the single runs; a difference in
  // either would change the chains.
  const Lines heated = {"--heated", "3", "--swap-interval", "10"};
  Lines args = {"--seed", "20", "--output", "r.txt", "--chains", "2", "--threads", "2"};
  args.insert(args.end(), heated.begin(), heated.end());
  const test::CliOutcome chains = run(args);
  ASSERT_EQ(chains.status, 0) << chains.err;
  // Compares reports and traces, as in the test without heating: the companions' random draws must
  // depend on the chain's seed alone and not on which thread runs them.
  for (int seed = 20; seed <= 21; ++seed) {
    const std::string s = std::to_string(seed);
    Lines single = {"--seed", s, "--output", "single.txt", "--trace", "single.log"};
    single.insert(single.end(), heated.begin(), heated.end());
    ASSERT_EQ(run(single).status, 0);
    EXPECT_EQ(dir.read("r.seed" + s + ".txt"), dir.read("single.txt")) << seed;
    EXPECT_EQ(replaceAll(dir.read("r.seed" + s + ".trace.log"), "# report: r.seed" + s + ".txt", "# report: R"),
              replaceAll(dir.read("single.log"), "# report: single.txt", "# report: R"))
        << seed;
    EXPECT_NE(chains.out.find("[seed " + s + "] Swaps of the heated chains accepted: 1 and "), std::string::npos);
  }
}

// --converge is its options spelled out, each given option keeping its value
// (here the short run's iterations, burn-in and sampling frequency, and a
// smaller ladder); it takes no checkpoint.
TEST_F(Chains, ConvergeIsItsOptionsSpelledOut) {
  // --heated 2 is given beside the preset and has to win over the preset's own value; the
  // spelled-out run therefore also uses 2.
  const test::CliOutcome preset = run({"--seed", "7", "--output", "p.txt", "--converge", "--heated", "2"});
  ASSERT_EQ(preset.status, 0) << preset.err;
  const test::CliOutcome spelled = run({"--seed", "7", "--output", "s.txt", "--chains", "4", "--heated", "2", "--tune",
                                        "--joint-every", "10", "--redraw-every", "50", "--sample-start"});
  ASSERT_EQ(spelled.status, 0) << spelled.err;
  // Neither run may differ in the number of chains: four from seed 7 are seeds 7 to 10.
  for (int seed = 7; seed <= 10; ++seed) {
    const std::string s = std::to_string(seed);
    EXPECT_EQ(dir.read("p.seed" + s + ".txt"), dir.read("s.seed" + s + ".txt")) << seed;
  }
  EXPECT_EQ(dir.read("p.summary.tsv"), dir.read("s.summary.tsv"));
  EXPECT_EQ(run({"--converge", "--checkpoint", "run.ckpt"}).status, 2);
  // Equal reports could also mean that both runs ignored the options, so the settings are looked
  // for in the text itself.
  EXPECT_NE(dir.read("p.seed7.txt")
                .find("joint moves: one after every 10 iterations\n"
                      "redraw moves: one after every 50 iterations\n"
                      "allele frequencies start at each population's sample frequencies\n"),
            std::string::npos);
}

TEST_F(Chains, QuietLeavesOutThePeriodLinesOfEveryChain) {
  const test::CliOutcome quiet = run({"--output", "q.txt", "--chains", "2", "--quiet"});
  ASSERT_EQ(quiet.status, 0) << quiet.err;
  EXPECT_EQ(quiet.out.find("Number of iterations is"), std::string::npos);
  // The completion line must remain: --quiet drops the progress lines, not the whole log.
  EXPECT_NE(quiet.out.find("[seed 11] Run is completed\n"), std::string::npos);
}

TEST_F(Chains, NamesThatWouldCollideAndBadRequestsAreRefused) {
  // The first case clashes only once the seed is put in, when both names become r.seed10.txt. The
  // third spells the report's name differently, so comparing the names as plain text would miss
  // it. In the last, the second chain would need seed 2147483648, beyond a signed 32-bit integer.
  const std::pair<Lines, std::string> usage[] = {
      {{"--output", "r.txt", "--trace", "r.txt", "--chains", "2"},
       "Two files of the chains would be r.seed10.txt; choose another --output or --trace.\n"},
      {{"--output", "r.txt", "--trace", "genotypes.txt"},
       "The trace file must be neither the genotype file nor the report.\n"},
      {{"--output", "r.txt", "--trace", "./r.txt"},
       "The trace file must be neither the genotype file nor the report.\n"},
      {{"--seed", "2147483647", "--chains", "2"},
       "--chains 2 from seed 2147483647 passes the largest seed 2147483647.\n"},
  };
  for (const auto& [args, message] : usage) {
    const test::CliOutcome o = run(args);
    EXPECT_EQ(o.status, 2) << message;
    EXPECT_EQ(o.err, message);
  }
  const test::CliOutcome badSeed = run({"--seed", "ten", "--chains", "2"});
  EXPECT_EQ(badSeed.status, 2);
  EXPECT_EQ(badSeed.err.rfind("--seed: expected a whole number from -2147483648 to 2147483647", 0), 0u) << badSeed.err;
  // A refused seed must stop the command before a report is created under the default name.
  EXPECT_FALSE(dir.exists("output.seed10"));

  // Every chain fails: each says why, with its seed, the cause first.
  dir.write("one-pop.txt", "A1 P1 L1 1 2\nA2 P1 L1 1 2\n");
  // Called through cli() because run() would name the bundled genotype file. The message is looked
  // for under seed 11, so the second chain must report its own failure even though the first one
  // failed too.
  const test::CliOutcome failing = cli({"run", "one-pop.txt", "--chains", "2", "--iterations", "20", "--burn-in", "5"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_NE(failing.err.find("[seed 11] The data must hold at least two populations.\n[seed 11] 'one-pop.txt' holds "
                             "a single population"),
            std::string::npos)
      << failing.err;
  EXPECT_NE(failing.err.find("Not every chain completed: no summary.\n"), std::string::npos);
  const test::CliOutcome absent = cli({"run", "absent.txt", "--chains", "2"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_NE(absent.err.find("[seed 10] cannot read genotype file 'absent.txt': No such file or directory\n[seed 10] "
                            "You haven't opened a file yet.\n"),
            std::string::npos)
      << absent.err;
  EXPECT_FALSE(dir.exists("output.summary.txt"));
  // Both failed before their chains started: no empty traces left.
  EXPECT_FALSE(dir.exists("output.seed10.trace.log"));
  // The traces are checked under their default names, which the chains get without --trace.
  EXPECT_FALSE(dir.exists("output.seed11.trace.log"));
  EXPECT_EQ(run({"--output", "r.txt", "--trace", "t.log", "--seed", "x"}).status, 2);
  EXPECT_FALSE(dir.exists("t.log"));

  // The smallest traces that show each case: short.log and long.log share the column x but not the
  // length, and other.log has a column y instead.
  dir.write("short.log", "state\tx\n1\t1.0\n2\t2.0\n");
  dir.write("long.log", "state\tx\n1\t1.0\n2\t2.0\n3\t1.5\n");
  dir.write("other.log", "state\ty\n1\t1.0\n2\t2.0\n");
  const std::pair<Lines, std::string> failures[] = {
      {{"diagnose", "missing.log"}, "cannot open missing.log: No such file or directory\n"},
      {{"diagnose", "short.log", "other.log"},
       "short.log and other.log are traces of different analyses: other.log has no column 'x' (short.log has); "
       "diagnose summarises the chains of one analysis\n"},
  };
  for (const auto& [args, message] : failures) {
    const test::CliOutcome o = cli(args);
    // Status 1 and not 2: the command line is well formed, and the fault lies in the files it
    // names.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, message);
  }
  // Unequal lengths and a trace still being written are read, with notes.
  dir.write("growing.log", "state\tx\n1\t1.5\n2\t2.5\n3\t0.");
  // The last line of growing.log breaks off at "0." with no newline and is left out, although "0."
  // could be read as a number. That leaves 2, 3 and 2 samples, so the first 2 of each chain are
  // used.
  const test::CliOutcome noted = cli({"diagnose", "short.log", "long.log", "growing.log"});
  EXPECT_EQ(noted.status, 0) << noted.err;
  EXPECT_EQ(noted.err,
            "note: growing.log:4: the last line is incomplete (the trace is still being written?): left out\n"
            "note: the chains are not equally long (short.log 2, long.log 3, growing.log 2 samples): the first 2 "
            "samples of each are used\n");
  // Only the start of the table is checked; the notes go to standard error and leave standard
  // output to the table.
  EXPECT_EQ(noted.out.rfind("3 chains, 2 samples each\n", 0), 0u) << noted.out;
}

TEST(ChainFileNames, TheSeedGoesBeforeTheExtensionOfTheFileName) {
  const std::pair<std::string, std::string> cases[] = {{"report.txt", "report.seed7.txt"},
                                                       {"output", "output.seed7"},
                                                       {"out/run.v2/report.txt", "out/run.v2/report.seed7.txt"},
                                                       {"a.b/output", "a.b/output.seed7"},
                                                       {".hidden", ".hidden.seed7"}};
  // The dot counts only in the last part of the path: "a.b/output" has no extension, so the seed
  // goes at its end. A leading dot starts no extension either, which gives ".hidden.seed7".
  for (const auto& [path, name] : cases) EXPECT_EQ(cli::chainFileName(path, 7), name);
  // A negative seed keeps its sign in the name, so seeds 3 and -3 do not share a file.
  EXPECT_EQ(cli::chainFileName("r.txt", -3), "r.seed-3.txt");
  // The trace takes the report's folder and seed but replaces the extension, so it cannot fall on
  // the report of the same chain.
  EXPECT_EQ(cli::defaultChainTraceName("out/report.txt", 7), "out/report.seed7.trace.log");
  // The stem has no extension; the summary's .txt, .tsv and .json files share it.
  EXPECT_EQ(cli::summaryStem("out/report.txt"), "out/report.summary");
}

}  // namespace
}  // namespace migrastat

// Runs past the fixed capacities with --beyond-capacity: data beyond each
// capacity run and are refused without it, data within them give the chain
// they give without it, a resumed run equals the uninterrupted one, and the
// tables that do not fit in memory end the run with a message naming the counts.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/program_run.h"

namespace migrastat {
namespace {

using Lines = std::vector<std::string>;
using Outcome = test::CliOutcome;

// A genotype file of `pops` populations of `perPop` individuals at `loci`
// loci, alleles 1..alleles drawn by a fixed generator.
std::string genotypes(int pops, int perPop, int loci, int alleles) {
  std::uint32_t x = 12345;
  auto next = [&x] { return (x = x * 1664525u + 1013904223u) >> 8; };
  std::string text;
  for (int p = 1; p <= pops; ++p)
    for (int k = 1; k <= perPop; ++k)
      for (int l = 1; l <= loci; ++l) {
        // Every allele seen somewhere: the first individuals walk through them.
        const int a =
            k + p * perPop <= alleles ? (k + p * perPop - 1) % alleles + 1 : static_cast<int>(next() % alleles) + 1;
        const int b = static_cast<int>(next() % alleles) + 1;
        text += "I" + std::to_string(p) + "_" + std::to_string(k) + " P" + std::to_string(p) + " L" +
                std::to_string(l) + " " + std::to_string(a) + " " + std::to_string(b) + "\n";
      }
  return text;
}

class BeyondCapacity : public ::testing::Test {
 protected:
  test::ScratchDir dir;
  Outcome cli(const Lines& args, const std::function<void()>& inChild = {}) {
    return test::runCli(dir.root(), args, inChild);
  }
  Outcome runShort(const std::string& file, const std::string& report, Lines more = {}) {
    Lines args = {"run",    file, "--iterations", "300",  "--burn-in", "100", "--sampling-frequency", "10",
                  "--seed", "7",  "--output",     report, "--quiet"};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }
};

TEST_F(BeyondCapacity, DataBeyondEachCapacityRunWithTheOptionAndAreRefusedWithoutIt) {
  struct Case {
    const char* name;
    std::string text;
    const char* refusal;
  };
  const Case cases[] = {
      {"individuals", genotypes(2, 3000, 1, 3), "the number of individuals exceeds capacity"},
      {"populations", genotypes(25, 2, 3, 4), "the number of populations exceeds capacity"},
      {"loci", genotypes(3, 4, 60, 3), "the number of loci exceeds capacity"},
      {"alleles", genotypes(3, 30, 2, 50), "the number of alleles at locus 1 exceeds capacity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".txt";
    dir.write(file, c.text);
    const Outcome refused = runShort(file, "refused.txt");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind(std::string("The program exited prematurely because ") + c.refusal + "\n", 0), 0u)
        << refused.err;
    const Outcome ran = runShort(file, "report.txt", {"--beyond-capacity"});
    ASSERT_EQ(ran.status, 0) << ran.err;
    const std::string report = dir.read("report.txt");
    EXPECT_NE(report.find("MIGRATION RATES"), std::string::npos);
    EXPECT_EQ(report.find("exceeds capacity"), std::string::npos);
  }
}

// The trace's sample lines without their three log-likelihood columns, and
// those columns apart.
struct TraceColumns {
  std::string parameters;
  std::vector<double> logLikelihoods;
};
TraceColumns splitTrace(const std::string& trace) {
  TraceColumns t;
  std::size_t at = trace.find("\nstate");
  while (at != std::string::npos && at + 1 < trace.size()) {
    const std::size_t end = trace.find('\n', at + 1);
    const std::string line = trace.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    std::size_t field = 0, start = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', start);
      const std::string value = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
      if (field >= 1 && field <= 3 && line.rfind("state", 0) != 0)
        t.logLikelihoods.push_back(std::stod(value));
      else
        t.parameters += value + "\t";
      if (tab == std::string::npos) break;
      start = tab + 1;
      ++field;
    }
    t.parameters += "\n";
    at = end;
  }
  return t;
}

// Beyond the capacities the genotype log-likelihood is the exact sum of the
// cells rounded once, not their sum in order: on data within the capacities
// the chain is the same (a decision would differ only for a draw within a few
// units of the last place of exp(d)), the report too (it prints the
// log-likelihoods to fewer digits), and the trace's log-likelihoods agree to
// their last few digits.
TEST_F(BeyondCapacity, DataWithinTheCapacitiesGiveTheSameChainInTablesOfTheirOwnShape) {
  dir.write("within.txt", genotypes(4, 15, 6, 7));
  for (const Lines& more : {Lines{}, Lines{"--heated", "3", "--joint-every", "3"}}) {
    Lines with = more, without = more;
    with.insert(with.end(), {"--trace", "with.tsv", "--beyond-capacity"});
    without.insert(without.end(), {"--trace", "without.tsv"});
    ASSERT_EQ(runShort("within.txt", "with.txt", with).status, 0);
    ASSERT_EQ(runShort("within.txt", "without.txt", without).status, 0);
    EXPECT_TRUE(dir.read("with.txt") == dir.read("without.txt")) << "the reports differ";
    const TraceColumns a = splitTrace(dir.read("with.tsv")), b = splitTrace(dir.read("without.tsv"));
    EXPECT_EQ(a.parameters, b.parameters);
    ASSERT_EQ(a.logLikelihoods.size(), b.logLikelihoods.size());
    ASSERT_GT(a.logLikelihoods.size(), 30u);
    for (std::size_t k = 0; k < a.logLikelihoods.size(); ++k)
      EXPECT_NEAR(a.logLikelihoods[k], b.logLikelihoods[k], 1e-11 * std::fabs(b.logLikelihoods[k])) << k;
  }
}

// The resumed chains form their exact totals afresh from the restored cells,
// the heated companions' too.
TEST_F(BeyondCapacity, AResumedRunKeepsTheOptionAndEqualsTheUninterruptedOne) {
  dir.write("pops.txt", genotypes(22, 3, 4, 5));
  for (const Lines& more : {Lines{}, Lines{"--heated", "3"}}) {
    SCOPED_TRACE(more.empty() ? "one chain" : "heated");
    Lines whole = more, parts = more;
    whole.push_back("--beyond-capacity");
    parts.insert(parts.end(), {"--beyond-capacity", "--checkpoint", "run.ckpt", "--stop-after", "150"});
    ASSERT_EQ(runShort("pops.txt", "whole.txt", whole).status, 0);
    const Outcome stopped = runShort("pops.txt", "parts.txt", parts);
    ASSERT_EQ(stopped.status, 4) << stopped.err;
    // resume takes no --beyond-capacity: the checkpoint holds it.
    const Outcome resumed = cli({"resume", "run.ckpt", "--quiet"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(dir.read("whole.txt") == dir.read("parts.txt")) << "the resumed report differs";
  }
}

TEST_F(BeyondCapacity, TablesBeyondTheMemoryEndTheRunWithAMessageNamingTheCounts) {
  if (MIGRASTAT_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit, and ends a failed allocation";
  // 2500 populations of one individual: the stored migration rates alone take
  // 2500^2 x 2000 doubles (100 GB), here under a limit of 2 GB of address space.
  std::string text;
  for (int p = 1; p <= 2500; ++p) text += "I" + std::to_string(p) + " P" + std::to_string(p) + " L1 1 2\n";
  dir.write("wide.txt", text);
  const Outcome o = cli({"run", "wide.txt", "--iterations", "10", "--burn-in", "0", "--sampling-frequency", "1",
                         "--output", "report.txt", "--beyond-capacity"},
                        [] {
                          const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
                          setrlimit(RLIMIT_AS, &limit);
                        });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("Not enough memory for the tables of 2500 individuals, 2500 populations, 1 loci and up to 2 "
                        "alleles at a locus (some ",
                        0),
            0u)
      << o.err;
  EXPECT_NE(o.err.find("analyse a subset of the data or use a computer with more memory."), std::string::npos);
}

}  // namespace
}  // namespace migrastat

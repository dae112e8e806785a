// The tuning of the windows in the burn-in, on moves whose acceptance is a
// known function of their window: it reaches the window of the target rate,
// stays within its range when the target cannot be reached, and leaves the
// windows alone from the end of the burn-in on.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sampler/window_tuning.h"

namespace migrastat {
namespace {

class LoggedLines final : public LoopProgress {
 public:
  void stepProgressBy(int) override {}
  void appendLogLine(const std::string& line) override { lines.push_back(line); }
  void processPendingMessages() override {}
  std::vector<std::string> lines;
};

using Acceptance = std::function<double(double)>;

// Accepts each move's proposals at the rate its function gives for the
// current window, spread evenly (a running sum), so that the run is exact.
struct ModelChain {
  ModelChain(Acceptance p, Acceptance f, Acceptance m) : p(std::move(p)), f(std::move(f)), m(std::move(m)) {}
  Acceptance p, f, m;
  double sumP = 0, sumF = 0, sumM = 0;
  ChangeCounters counts;
  void iterate(const ProposalWindows& w) {
    const auto accept = [](double& sum, double rate, std::int32_t& count) {
      sum += rate;
      while (sum >= 1) {
        sum -= 1;
        ++count;
      }
    };
    accept(sumP, p(w.deltap), counts.nChangesP);
    accept(sumF, f(w.deltaF), counts.nChangesF);
    accept(sumM, m(w.deltam), counts.nChangesM);
  }
};

TEST(WindowTuning, ReachesTheTargetWithinTheBurnInAndFreezesThere) {
  // Rates 0.3 at deltap = 0.2 sqrt(7/3) and deltaF = 0.1 ln(10/3); the
  // migration move is accepted 90% of the time whatever its window.
  ModelChain chain{[](double d) { return 1 / (1 + (d / 0.2) * (d / 0.2)); },
                   [](double d) { return std::exp(-d / 0.1); }, [](double) { return 0.9; }};
  const std::int32_t burnIn = 59999, iterations = 80000;
  ProposalWindows windows = startingWindows(0.01, 0.5, 0.9);
  WindowTuning tuning(windows, chain.counts, burnIn);
  LoggedLines log;
  ProposalWindows frozen{};
  for (std::int32_t i = 0; i < iterations; ++i) {
    chain.iterate(windows);
    windows.migWindow = 0.123;  // as a move narrowing it leaves it
    tuning.afterIteration(i, chain.counts, windows, log);
    if (i == burnIn) frozen = windows;
    if (i > burnIn) {
      EXPECT_EQ(windows.deltap, frozen.deltap) << i;
      EXPECT_EQ(windows.deltaF, frozen.deltaF) << i;
      EXPECT_EQ(windows.deltam, frozen.deltam) << i;
      ASSERT_EQ(windows.migWindow, 0.123) << i;  // after the burn-in nothing is written
    }
  }
  EXPECT_NEAR(frozen.deltap, 0.2 * std::sqrt(7.0 / 3), 0.01);
  EXPECT_NEAR(frozen.deltaF, 0.1 * std::log(10.0 / 3), 0.004);
  EXPECT_EQ(frozen.deltam, 1.0);
  EXPECT_EQ(frozen.migWindow, frozen.deltam);
  EXPECT_EQ(frozen.deltap, roundedWindow(frozen.deltap));
  EXPECT_EQ(frozen.deltaF, roundedWindow(frozen.deltaF));
  ASSERT_EQ(log.lines.size(), 1u);
  char expected[120];
  std::snprintf(expected, sizeof expected, "Deltas tuned in the burn-in: deltap %.3g, deltam 1, deltaF %.3g",
                frozen.deltap, frozen.deltaF);
  EXPECT_EQ(log.lines[0], expected);
  // The counts after the burn-in start at its end.
  const ChangeCounters& atEnd = tuning.state().atBatchStart;
  EXPECT_NEAR(static_cast<double>(chain.counts.nChangesP - atEnd.nChangesP) / (iterations - burnIn - 1), 0.3, 0.01);
}

// With the allele-frequency sweep an iteration makes 30 allele-frequency
// proposals (30 loci): the rate the tuning steers is per proposal, and a
// tuning taken up from its state keeps that.
TEST(WindowTuning, WithASweepTheAlleleFrequencyRateIsThatOfEachProposal) {
  ModelChain chain{[](double d) { return 30 / (1 + (d / 0.2) * (d / 0.2)); },
                   [](double d) { return std::exp(-d / 0.1); }, [](double) { return 0.3; }};
  const std::int32_t burnIn = 59999;
  ProposalWindows windows = startingWindows(0.01, 0.5, 0.9);
  WindowTuning tuning(windows, chain.counts, burnIn, 30);
  for (std::int32_t i = 0; i <= burnIn; ++i) {
    chain.iterate(windows);
    tuning.afterIteration(i, chain.counts, windows);
    if (i == 30000) tuning = WindowTuning(tuning.state(), burnIn, 30);
  }
  EXPECT_NEAR(windows.deltap, 0.2 * std::sqrt(7.0 / 3), 0.01);
  EXPECT_NEAR(windows.deltaF, 0.1 * std::log(10.0 / 3), 0.004);
}

TEST(WindowTuning, KeepsTheWindowsWithinTheirRangeAndGoesOnFromItsState) {
  // Never accepted: the windows shrink to the smallest one and stay there.
  ModelChain never{[](double) { return 0.0; }, [](double) { return 0.0; }, [](double) { return 0.0; }};
  ProposalWindows windows = startingWindows(0.15, 0.15, 0.15);
  WindowTuning tuning(windows, never.counts, 99999);
  LoggedLines log;
  for (std::int32_t i = 0; i < 50000; ++i) {
    never.iterate(windows);
    tuning.afterIteration(i, never.counts, windows, log);
  }
  EXPECT_EQ(windows.deltap, WindowTuning::kMinDelta);
  EXPECT_EQ(windows.deltam, WindowTuning::kMinDelta);
  EXPECT_TRUE(log.lines.empty());

  // A tuning taken up from its state goes on as the one that was not stopped.
  ModelChain a{[](double d) { return std::exp(-d); }, [](double d) { return 1 - d; }, [](double d) { return d / 2; }};
  ModelChain b = a;
  ProposalWindows wa = startingWindows(0.5, 0.5, 0.5), wb = wa;
  WindowTuning ta(wa, a.counts, 20000), tb(wb, b.counts, 20000);
  for (std::int32_t i = 0; i < 25000; ++i) {
    a.iterate(wa);
    ta.afterIteration(i, a.counts, wa, log);
    b.iterate(wb);
    tb.afterIteration(i, b.counts, wb, log);
    if (i == 7321 || i == 12999) {
      tb = WindowTuning(tb.state(), 20000);
      wb = tb.windows();
    }
  }
  EXPECT_EQ(wa.deltap, wb.deltap);
  EXPECT_EQ(wa.deltaF, wb.deltaF);
  EXPECT_EQ(wa.deltam, wb.deltam);
}

TEST(WindowTuning, RoundsToThreeSignificantDigitsWithinTheRange) {
  const std::pair<double, double> cases[] = {
      {0.123456, 0.123},      {0.0812549, 0.0813}, {0.99951, 1.0}, {1.7, 1.0}, {0.00004, WindowTuning::kMinDelta},
      {0.000123456, 0.000123}};
  for (const auto& [delta, rounded] : cases) EXPECT_EQ(roundedWindow(delta), rounded) << delta;
}

}  // namespace
}  // namespace migrastat

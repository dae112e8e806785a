/*
 * Turns the results of a run into terminal text and merges the results of several chains into one
 * set. The verdict and the matrix take their marks from the same test, nonMigrantRateAtBound, so
 * they agree on which rates are at the bound, and both first answer for a run without stored
 * samples. Pooling combines means and sds by weight, but needs the chains' stored migration
 * samples themselves for the intervals, because quantiles of separate chains cannot be averaged
 * into the quantile of their union.
 */
#include "results/answer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "diagnose/chain_summary.h"
#include "diagnose/trace_columns.h"
#include "report/summary_sections.h"
#include "text/written_text.h"

namespace migrastat::results {
namespace {

// Columns a text takes on a terminal: one per character (code point).
std::size_t columnsOf(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so skipping them counts a two-byte
  // letter once.
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The text cut to at most width columns, a cut one ending in '~'.
std::string fitted(const std::string& s, std::size_t width) {
  // The width must be at least 1: width - 1 below is unsigned and would wrap at 0.
  if (columnsOf(s) <= width) return s;
  std::string out;
  std::size_t columns = 0;
  for (const char c : s) {
    const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    // One column is kept back for the '~', and the break falls on the first byte of a character,
    // so none is split. "Population" at width 5 stops at its fifth letter and gives "Popu~".
    if (starts && ++columns > width - 1) break;
    out += c;
  }
  return out + "~";
}

std::string padded(const std::string& s, std::size_t width) {
  const std::size_t n = columnsOf(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string fixed3(double x) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", x);
  return text;
}

// The mark of a non-migrant rate at the bound, after its cell.
constexpr char kBoundMark = '!';
// The longest name a row shows whole.
constexpr std::size_t kLongestRowName = 24;

// Needs at least one value and a weight for each. With a total weight of 0, as when no chain
// tallied a sample, the first value stands in and the division by zero is avoided.
double weightedMean(const std::vector<double>& values, const std::vector<double>& weights) {
  double sum = 0, total = 0;
  for (std::size_t k = 0; k < values.size(); ++k) {
    sum += weights[k] * values[k];
    total += weights[k];
  }
  return total > 0 ? sum / total : values.front();
}

// Mean and sd over all samples of the chains, from each chain's mean and sd
// (the sd over a chain's samples) weighted by its samples.
MeanSd pooledMeanSd(const std::vector<MeanSd>& parts, const std::vector<double>& weights) {
  std::vector<double> means, squares;
  for (const MeanSd& e : parts) {
    means.push_back(e.mean);
    // The mean square of a chain's samples is sd² + mean², and unlike the sd it can be averaged
    // across chains. Equal chains with means 0.2 and 0.4 and sds 0.1 give squares 0.05 and 0.17,
    // so the pooled variance is 0.11 - 0.09 = 0.02: half from within the chains, half from between
    // them.
    squares.push_back(e.sd * e.sd + e.mean * e.mean);
  }
  const double mean = weightedMean(means, weights);
  // Rounding can take the difference slightly below 0 when the samples hardly vary; without the
  // max the sd would be NaN.
  return {mean, std::sqrt(std::max(0.0, weightedMean(squares, weights) - mean * mean))};
}

}  // namespace

bool nonMigrantRateAtBound(const RunResults& r, std::size_t p) {
  // The stored-sample test comes first so that the interval is not read when there is none. A
  // lower end of 0.676 counts as at the bound, 0.677 does not.
  return r.storedSamples > 0 && r.migration[p][p].lower <= diagnose::kNonMigrantLowerBound + diagnose::kBoundMargin;
}

std::vector<std::string> ratesAtBound(const RunResults& r) {
  std::vector<std::string> names;
  for (std::size_t p = 0; p < r.populations.size(); ++p)
    if (nonMigrantRateAtBound(r, p))
      names.push_back(
          diagnose::migrationRateColumn(text::writtenText(r.populations[p]), text::writtenText(r.populations[p])));
  return names;
}

std::string singleRunVerdict(const RunResults& r) {
  if (r.storedSamples == 0) return "Verdict: no estimates: the run sampled no state after its burn-in.";
  std::string bound;
  for (const std::string& name : ratesAtBound(r)) bound += (bound.empty() ? "" : ", ") + name;
  return "Verdict: a single run cannot show convergence (compare several: --chains 4); " +
         (bound.empty() ? std::string("no rate at the 2/3 bound.")
                        : "at the 2/3 bound (not informed by the data): " + bound + ".");
}

std::string migrationMatrixText(const RunResults& r, std::size_t width) {
  if (r.storedSamples == 0) return "Migration rates: not estimated, no state was sampled after the burn-in.\n";
  const std::size_t P = r.populations.size();
  std::vector<std::string> names;
  for (const std::string& label : r.populations) names.push_back(text::writtenText(label));
  std::vector<std::vector<std::string>> cells(P, std::vector<std::string>(P));
  std::size_t cellWidth = 0;
  bool anyAtBound = false;
  for (std::size_t i = 0; i < P; ++i)
    for (std::size_t j = 0; j < P; ++j) {
      const RateEstimate& e = r.migration[i][j];
      std::string& cell = cells[i][j];
      cell = fixed3(e.mean) + " [" + fixed3(e.lower) + ", " + fixed3(e.upper) + "]";
      if (i == j && nonMigrantRateAtBound(r, i)) {
        cell += kBoundMark;
        anyAtBound = true;
      }
      // A cell holds digits, brackets and perhaps the mark, so its size in bytes is also its width
      // in columns.
      cellWidth = std::max(cellWidth, cell.size());
    }
  // "0.900 [0.850, 0.950]" takes 20 columns, and 21 with the mark; the extra column makes both
  // cases wrap alike.
  if (!anyAtBound) ++cellWidth;  // the same columns with or without a mark
  std::size_t labelWidth = 0;
  for (const std::string& name : names) labelWidth = std::max(labelWidth, std::min(columnsOf(name), kLongestRowName));
  labelWidth += 5;  // "from "
  const std::size_t gap = 2;
  // The comparison keeps the unsigned subtraction from wrapping and gives one column a block when
  // the width is too small, even if the lines then exceed it. With width 100, labels of 9 and
  // cells of 21, (100 - 9) / 23 gives 3 columns.
  const std::size_t perBlock =
      width > labelWidth + cellWidth + gap ? std::max<std::size_t>(1, (width - labelWidth) / (cellWidth + gap)) : 1;

  std::string out = "Migration rates, mean [95% interval], from the row's population into the column's:\n";
  if (P > perBlock) out += "(" + std::to_string(P) + " columns, in blocks of " + std::to_string(perBlock) + ")\n";
  // Each block repeats the header and the labels of all rows; 7 populations at 3 a block print as
  // 3, 3 and 1 columns.
  for (std::size_t first = 0; first < P; first += perBlock) {
    const std::size_t last = std::min(P, first + perBlock);
    if (first > 0) out += '\n';
    std::string header(labelWidth, ' ');
    for (std::size_t j = first; j < last; ++j)
      header += std::string(gap, ' ') + padded(fitted("into " + names[j], cellWidth), cellWidth);
    while (!header.empty() && header.back() == ' ') header.pop_back();
    out += header + '\n';
    for (std::size_t i = 0; i < P; ++i) {
      std::string row = padded(fitted("from " + names[i], labelWidth), labelWidth);
      for (std::size_t j = first; j < last; ++j) row += std::string(gap, ' ') + padded(cells[i][j], cellWidth);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out += row + '\n';
    }
  }
  if (anyAtBound)
    out += std::string(1, kBoundMark) +
           " a non-migrant rate whose 95% interval reaches within 0.01 of its lower bound 2/3:\n"
           "  the data do not inform it, the bound does.\n";
  return out;
}

RunResults poolResults(const std::vector<RunResults>& chains) {
  // There must be at least one chain. The copy brings the first chain's settings and labels, and
  // its counts are zeroed below because the loop adds that chain again.
  RunResults pooled = chains.front();
  const std::size_t P = pooled.populations.size();
  std::vector<double> weights;
  pooled.sampleCount = 0;
  pooled.storedSamples = 0;
  pooled.changes = {};
  // Only the seeds are filled in here, in chain order; agree and verdict keep their initial
  // values.
  RunResults::PooledChains& info = pooled.pooled.emplace();
  for (const RunResults& c : chains) {
    // Means and sds are weighted by tallied samples, not by the stored ones that the intervals
    // use.
    weights.push_back(c.sampleCount);
    pooled.sampleCount += c.sampleCount;
    pooled.storedSamples += c.storedSamples;
    pooled.changes.nChangesP += c.changes.nChangesP;
    pooled.changes.nChangesF += c.changes.nChangesF;
    pooled.changes.nChangesM += c.changes.nChangesM;
    info.seeds.push_back(c.seed);
  }
  const auto over = [&](auto part) {
    std::vector<MeanSd> parts;
    for (const RunResults& c : chains) parts.push_back(part(c));
    return pooledMeanSd(parts, weights);
  };

  std::vector<double> sorted;
  // The positions are computed once for all cells, so storedSamples of the chains must add up to
  // the number of values merged for each cell.
  const IntervalIndices interval = intervalIndices(pooled.storedSamples);
  for (std::size_t i = 0; i < P; ++i)
    for (std::size_t j = 0; j < P; ++j) {
      const MeanSd m = over([&](const RunResults& c) { return MeanSd{c.migration[i][j].mean, c.migration[i][j].sd}; });
      RateEstimate& e = pooled.migration[i][j];
      e.mean = m.mean;
      e.sd = m.sd;
      sorted.clear();
      for (const RunResults& c : chains)
        sorted.insert(sorted.end(), c.storedMigration[i][j].begin(), c.storedMigration[i][j].end());
      // With nothing stored, the interval copied from the first chain stays and no index is
      // applied to an empty vector.
      if (!sorted.empty()) {
        std::sort(sorted.begin(), sorted.end());
        e.lower = sorted[static_cast<std::size_t>(interval.low)];
        e.upper = sorted[static_cast<std::size_t>(interval.high)];
      }
    }
  for (std::size_t p = 0; p < pooled.inbreeding.size(); ++p)
    pooled.inbreeding[p] = over([&](const RunResults& c) { return c.inbreeding[p]; });
  for (std::size_t p = 0; p < pooled.alleleFrequencies.size(); ++p) {
    for (std::size_t l = 0; l < pooled.alleleFrequencies[p].size(); ++l)
      for (std::size_t a = 0; a < pooled.alleleFrequencies[p][l].size(); ++a)
        pooled.alleleFrequencies[p][l][a] = over([&](const RunResults& c) { return c.alleleFrequencies[p][l][a]; });
  }
  // -2 logL: the deviance is its mean.
  const MeanSd deviance = over([](const RunResults& c) { return MeanSd{c.deviance, c.devianceSd}; });
  pooled.deviance = deviance.mean;
  pooled.devianceSd = deviance.sd;

  for (std::size_t k = 0; k < pooled.individuals.size(); ++k) {
    IndividualResult& ind = pooled.individuals[k];
    // Starts at 1 because the copy already holds chain 0's counts. Individuals are matched by
    // position, so the chains must list them in the same order.
    for (std::size_t c = 1; c < chains.size(); ++c)
      for (std::size_t p = 0; p < P; ++p)
        for (int t = 0; t < nTimeClasses; ++t) ind.counts[p][t] += chains[c].individuals[k].counts[p][t];
    // Starting below zero lets the first cell win even when every count is 0, and the strict
    // comparison keeps the earlier source, then the earlier time class, on a tie. Counts 40 and 60
    // in one chain and 70 and 20 in another add to 110 and 80, so the assignment moves to the
    // first.
    std::int32_t best = -1;
    for (std::size_t p = 0; p < P; ++p)
      for (int t = 0; t < nTimeClasses; ++t)
        if (ind.counts[p][t] > best) {
          best = ind.counts[p][t];
          ind.assignedSource = static_cast<int>(p);
          ind.assignedTime = t;
        }
  }
  // What differs from chain to chain stays in each chain's own results.
  pooled.tuning.reset();
  pooled.heated = {};
  pooled.swaps.clear();
  pooled.heatedWindows.clear();
  pooled.storedIterations.clear();
  pooled.storedLogLMt.clear();
  pooled.storedLogLX.clear();
  pooled.storedLogLTotal.clear();
  // The intervals were read from the chains' own samples, so the copy can go. A pooled result
  // therefore cannot be an input to this function again.
  pooled.storedMigration.clear();
  return pooled;
}

}  // namespace migrastat::results

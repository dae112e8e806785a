/*
 * Measures whether the sampler is calibrated: data sets are simulated from the prior, analysed
 * through the run driver, and each true value is ranked among the chain's draws of it. When
 * sampler and simulation share one model, the ranks are uniform and the ancestry probabilities
 * score as well as they claim to. runCalibration spreads the data sets over threads and merges the
 * shards; withoutTrapped can then drop the sets whose chains disagreed, before testUniformity and
 * testAncestry turn the outcome into statistics. Both tests take the data set as the independent
 * unit, since values from one set depend on each other.
 */
#include "simulate/calibration_check.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <exception>
#include <stdexcept>
#include <thread>

#include "run/chain_observer.h"
#include "run/run_driver.h"
#include "run/run_results.h"
#include "simulate/simulator.h"
#include "support/recording_host.h"

namespace migrastat::simulate {
namespace {

// Where a true value sits in the chain's tables, which number populations
// and alleles in order of first appearance in the file.
struct Slot {
  enum Kind { Rate, Inbreeding, Frequency } kind = Rate;
  // Populations and loci count from 1 and alleles from 0, as in the chain's own tables.
  int a = 0, b = 0, c = 0;  // (from, into), (population), (population, locus, allele)
  double truth = 0;
  std::string allele = {};  // the label of a frequency's allele
};

class DrawRecorder final : public ChainObserver {
 public:
  // Keeps a reference, not a copy: the slots may be filled after construction, but must be
  // complete before the run starts and must outlive the recorder.
  explicit DrawRecorder(const std::vector<Slot>& slots) : slots_(slots) {}
  void chainStarting(const GenotypeData&, const RunSettings&) override {}
  void chainFinished(const ChangeCounters&, std::int32_t, std::int32_t) override {}
  void recordSample(const GenotypeData& data, const ChainState& chain) override {
    std::vector<double> values;
    values.reserve(slots_.size());
    for (const Slot& s : slots_)
      values.push_back(s.kind == Slot::Rate         ? chain.migmat[s.a][s.b]
                       : s.kind == Slot::Inbreeding ? chain.Fvalue[s.a]
                                                    : chain.pmat[s.a][s.b][s.c]);
    draws.push_back(std::move(values));
    std::vector<int> classes;
    // Source population and migrant time are packed into one class number, three to a population:
    // source 2 with time 1 gives (2 - 1) * 3 + 1 = 4. runShard codes the true class in the same
    // way, so the two can be compared directly.
    for (int n = 1; n <= data.nIndividuals; ++n)
      classes.push_back((data.individuals[n].sourcePop - 1) * 3 + data.individuals[n].migrantTime);
    ancestry.push_back(std::move(classes));
  }

  std::vector<std::vector<double>> draws;  // [sample][slot]
  std::vector<std::vector<int>> ancestry;  // [sample][individual - 1]

 private:
  const std::vector<Slot>& slots_;
};

// The seeds of further chains lie far from those of the data sets' own runs.
constexpr std::uint64_t kFurtherChainSeedStep = 100003;

// Two runs of one data set found different modes: some individual's
// probabilities over the classes, or some rate's mean, differ by more than
// chains of the same mode differ on these designs (an individual's classes
// by a total variation above 0.5, a rate by more than 0.1).
bool chainsDisagree(const DrawRecorder& a, const DrawRecorder& b, const std::vector<Slot>& slots) {
  // Only the rates are compared by their means; inbreeding and frequency slots do not count
  // towards a disagreement.
  for (std::size_t s = 0; s < slots.size(); ++s) {
    if (slots[s].kind != Slot::Rate) continue;
    double meanA = 0, meanB = 0;
    for (const auto& d : a.draws) meanA += d[s] / static_cast<double>(a.draws.size());
    for (const auto& d : b.draws) meanB += d[s] / static_cast<double>(b.draws.size());
    if (std::fabs(meanA - meanB) > 0.1) return true;
  }
  // Needs at least one sample in each recorder. The individuals are taken from 0 here, as
  // recordSample stores them.
  const std::size_t N = a.ancestry.front().size();
  for (std::size_t n = 0; n < N; ++n) {
    std::vector<double> difference(kPopulationRows * 3, 0.0);
    for (const auto& sample : a.ancestry)
      difference[static_cast<std::size_t>(sample[n])] += 1.0 / static_cast<double>(a.ancestry.size());
    for (const auto& sample : b.ancestry)
      difference[static_cast<std::size_t>(sample[n])] -= 1.0 / static_cast<double>(b.ancestry.size());
    // Total variation is half the sum of the absolute differences. Shares of 0.9 and 0.1 in one
    // chain against 0.3 and 0.7 in the other give (0.6 + 0.6) / 2 = 0.6, which counts as a
    // disagreement.
    double tv = 0;
    for (double x : difference) tv += std::fabs(x) / 2;
    if (tv > 0.5) return true;
  }
  return false;
}

// Label numbers start at 1, and 0 means not found. An allele that no simulated individual carries
// is not in its table, so asking for its slot ends the calibration with an exception.
int index(const LabelTable& table, const std::string& label) {
  const int k = table.find(label);
  if (k == 0) throw std::runtime_error("the run does not know the label " + label);
  return k;
}

}  // namespace

namespace {

// Data sets first, first + step, ... below nDataSets, in that order.
CalibrationRun runShard(const SimulationRequest& design, int first, int step, int nDataSets, std::uint64_t firstSeed,
                        const CalibrationLength& length, MoveRules rules, const std::string& workDir) {
  std::filesystem::create_directories(workDir);
  // Each data set of the shard overwrites these two files, so shards running at the same time need
  // directories of their own.
  const std::string genotypes = workDir + "/prior-draw.txt", report = workDir + "/report.txt";
  CalibrationRun out;
  for (int k = first; k < nDataSets; k += step) {
    SimulationRequest request = design;
    request.seed = firstSeed + static_cast<std::uint64_t>(k);
    const SimulatedData truth = simulateFromPrior(buildSimulationModel(request));
    out.redraws += truth.redraws;
    {
      // The inner block closes the file, and so flushes it, before the run opens it for reading.
      std::ofstream file(genotypes, std::ios::binary);
      writeGenotypeFile(file, truth, {});
    }

    RunRequest run;
    run.genotypeFileName = genotypes;
    run.texts.seed = std::to_string(firstSeed + static_cast<std::uint64_t>(k) + 1);
    // With a burn-in of 1000, a thin of 10 and 99 draws, the run makes 1991 iterations, 0 to 1990,
    // and samples after 1010, 1020 and so on up to 1990.
    run.texts.burnIn = std::to_string(length.burnIn);
    run.texts.samplingFrequency = std::to_string(length.thin);
    // Iterations 0, 1, ...; a sample after each multiple of thin above the burn-in.
    run.texts.iterations = std::to_string(length.burnIn + length.thin * length.nDraws + 1);
    run.texts.reportPath = report;
    run.boxes = {};
    run.moveRules = rules;

    std::vector<Slot> slots;
    // The slots are still empty here; they are filled below, before the first call of analyse.
    DrawRecorder recorder(slots);
    RunResults results;
    // The run numbers populations and the alleles of each locus in order of
    // first appearance in the file (missing alleles skipped); the slots follow
    // the same order, checked against the run's labels below.
    {
      const int P = truth.model.nPops, L = truth.model.nLoci;
      auto pop = [](int p) { return populationLabel(p); };
      // First appearances: populations in file order; alleles of each locus
      // in the order the genotype lines show them.
      LabelTable pops;
      // Loci count from 1, so entry 0 stays unused.
      std::vector<LabelTable> alleles(static_cast<std::size_t>(L) + 1);
      for (std::size_t n = 1; n < truth.individuals.size(); ++n) {
        const SimulatedIndividual& ind = truth.individuals[n];
        pops.add(pop(ind.sampledPop));
        for (int l = 1; l <= L; ++l)
          for (int a : ind.genotype[static_cast<std::size_t>(l)])
            if (a >= 0) alleles[static_cast<std::size_t>(l)].add(alleleLabel(a));
      }
      // Indices i and j are the simulation's numbers and pick the true rate; index() turns them
      // into the run's numbers, which pick the rate in the chain.
      for (int j = 1; j <= P; ++j)
        for (int i = 1; i <= P; ++i)
          slots.push_back({Slot::Rate, index(pops, pop(i)), index(pops, pop(j)), 0, truth.model.migmat[i][j]});
      for (int j = 1; j <= P; ++j)
        slots.push_back({Slot::Inbreeding, index(pops, pop(j)), 0, 0, truth.model.Fvalue[j]});
      // Two frequencies stand for each population: the first allele of the first locus and the
      // last allele of the last one. The label tables number alleles from 1 and the chain from 0,
      // hence the - 1.
      for (int j = 1; j <= P; ++j) {
        const int last = truth.model.nAlleles[L] - 1;
        slots.push_back({Slot::Frequency, index(pops, pop(j)), 1, index(alleles[1], alleleLabel(0)) - 1,
                         truth.frequencies[j][1][0], alleleLabel(0)});
        slots.push_back({Slot::Frequency, index(pops, pop(j)), L,
                         index(alleles[static_cast<std::size_t>(L)], alleleLabel(last)) - 1,
                         truth.frequencies[j][L][static_cast<std::size_t>(last)], alleleLabel(last)});
      }
    }
    // Runs the request as it stands at the time of the call, so a seed changed between calls takes
    // effect. The session is new each time, and the number of draws is checked because the ranks
    // and the halves below rely on exactly nDraws.
    auto analyse = [&](DrawRecorder& into, RunResults& estimates) {
      run.observer = &into;
      auto session = Session::create();
      RecordingHost host;
      if (runAnalysis(*session, host, run, &estimates) != RunOutcome::Completed)
        throw std::runtime_error("the run failed: " + (host.messages.empty() ? std::string() : host.messages[0]));
      if (static_cast<int>(into.draws.size()) != length.nDraws || estimates.sampleCount != length.nDraws)
        throw std::runtime_error("the run sampled " + std::to_string(into.draws.size()) + " states, not " +
                                 std::to_string(length.nDraws));
    };
    analyse(recorder, results);
    // The further chains only decide whether the data set counts as trapped, and the first
    // disagreement ends the search. Ranks and ancestry come from the first chain alone.
    bool trapped = false;
    for (int c = 1; c <= length.furtherChains && !trapped; ++c) {
      run.texts.seed = std::to_string(firstSeed + static_cast<std::uint64_t>(k) + 1 + kFurtherChainSeedStep * c);
      DrawRecorder further(slots);
      RunResults unused;
      analyse(further, unused);
      trapped = chainsDisagree(recorder, further, slots);
    }
    out.trapped.push_back(trapped);

    // Confirms the allele numbers worked out above against the labels the run reports. The results
    // count loci from 0, the slots from 1.
    for (const Slot& slot : slots)
      if (slot.kind == Slot::Frequency &&
          results.alleles[static_cast<std::size_t>(slot.b - 1)][static_cast<std::size_t>(slot.c)] != slot.allele)
        throw std::runtime_error("the run numbers the alleles otherwise");
    const int P = truth.model.nPops;
    std::vector<int> migrants, stayers, inbreeding, frequencies;
    for (std::size_t s = 0; s < slots.size(); ++s) {
      // The rank is the number of draws strictly below the truth, from 0 to nDraws: draws 0.1, 0.2
      // and 0.4 with a truth of 0.3 give rank 2.
      int rank = 0;
      for (const auto& draw : recorder.draws) rank += draw[s] < slots[s].truth;
      const Slot& slot = slots[s];
      if (slot.kind == Slot::Rate)
        (slot.a == slot.b ? stayers : migrants).push_back(rank);
      else
        (slot.kind == Slot::Inbreeding ? inbreeding : frequencies).push_back(rank);
    }
    out.migrants.ranks.push_back(migrants);
    out.stayers.ranks.push_back(stayers);
    out.inbreeding.ranks.push_back(inbreeding);
    out.frequencies.ranks.push_back(frequencies);

    // Ancestry: classes numbered by the run's populations.
    const auto& runPops = results.populations;
    // Maps the simulation's population numbers to the run's, both from 1, since the true class has
    // to be expressed in the run's numbering.
    std::vector<int> runIndex(static_cast<std::size_t>(P) + 1);
    for (int p = 1; p <= P; ++p) {
      const auto found = std::find(runPops.begin(), runPops.end(), populationLabel(p));
      if (found == runPops.end()) throw std::runtime_error("a population is missing from the results");
      runIndex[static_cast<std::size_t>(p)] = static_cast<int>(found - runPops.begin()) + 1;
    }
    // With an odd number of draws the middle one belongs to neither half: 99 draws give a half of
    // 49, made of samples 0 to 48 and 50 to 98. Both halves then weigh the same.
    const int classes = 3 * P, half = length.nDraws / 2;
    std::vector<AncestryCall> calls;
    for (std::size_t n = 1; n < truth.individuals.size(); ++n) {
      const SimulatedIndividual& ind = truth.individuals[n];
      // The results count individuals from 0 and the simulation from 1; the label check below
      // guards this pairing.
      const IndividualResult& r = results.individuals[n - 1];
      if (r.label != ind.label) throw std::runtime_error("individuals out of order in the results");
      AncestryCall call;
      call.truth = (runIndex[static_cast<std::size_t>(ind.sourcePop)] - 1) * 3 + ind.migrantTime;
      call.probability.assign(static_cast<std::size_t>(classes), 0.0);
      call.firstHalf = call.secondHalf = call.probability;
      for (int p = 0; p < P; ++p)
        for (int t = 0; t < 3; ++t)
          call.probability[static_cast<std::size_t>(p * 3 + t)] = assignmentProbability(results, r, p, t);
      for (int s = 0; s < length.nDraws; ++s) {
        const auto c = static_cast<std::size_t>(recorder.ancestry[static_cast<std::size_t>(s)][n - 1]);
        if (s < half)
          call.firstHalf[c] += 1.0 / half;
        else if (s >= length.nDraws - half)
          call.secondHalf[c] += 1.0 / half;
      }
      calls.push_back(std::move(call));
    }
    out.ancestry.push_back(std::move(calls));
  }
  return out;
}

}  // namespace

// Needs at least one thread, as the data sets are dealt out modulo their number. If shards fail,
// the exception of the lowest-numbered one is rethrown and no partial result is returned.
CalibrationRun runCalibration(const SimulationRequest& design, int nDataSets, std::uint64_t firstSeed,
                              const CalibrationLength& length, MoveRules rules, const std::string& workDir,
                              int threads) {
  // Every data set is a pure function of its seeds, so the shards give the
  // same numbers with any number of threads; they are merged in data-set order.
  std::vector<CalibrationRun> shards(static_cast<std::size_t>(threads));
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(threads));
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // An exception leaving a thread's function would end the program, so it is stored and
      // rethrown by the caller. Each worker writes only to its own entries of shards and failures,
      // so no lock is needed.
      try {
        shards[static_cast<std::size_t>(t)] =
            runShard(design, t, threads, nDataSets, firstSeed, length, rules, workDir + "/shard" + std::to_string(t));
      } catch (...) {
        failures[static_cast<std::size_t>(t)] = std::current_exception();
      }
    });
  // All workers are joined before any failure is rethrown, because destroying a thread that is
  // still joinable terminates the program.
  for (std::thread& w : workers) w.join();
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
  CalibrationRun out;
  for (int k = 0; k < nDataSets; ++k) {
    // Undoes the dealing of runShard: with 3 threads, shard 1 holds data sets 1, 4 and 7, so set 7
    // is found in shard 7 % 3 = 1 at place 7 / 3 = 2.
    const CalibrationRun& shard = shards[static_cast<std::size_t>(k % threads)];
    const auto at = static_cast<std::size_t>(k / threads);
    out.migrants.ranks.push_back(shard.migrants.ranks[at]);
    out.stayers.ranks.push_back(shard.stayers.ranks[at]);
    out.inbreeding.ranks.push_back(shard.inbreeding.ranks[at]);
    out.frequencies.ranks.push_back(shard.frequencies.ranks[at]);
    out.ancestry.push_back(shard.ancestry[at]);
    out.trapped.push_back(shard.trapped[at]);
  }
  for (const CalibrationRun& shard : shards) out.redraws += shard.redraws;
  return out;
}

// Copies the data sets not marked as trapped, in their order. The redraws are not recorded by data
// set, so their count still covers the dropped ones.
CalibrationRun withoutTrapped(const CalibrationRun& run) {
  CalibrationRun kept;
  kept.redraws = run.redraws;
  for (std::size_t d = 0; d < run.trapped.size(); ++d) {
    if (run.trapped[d]) continue;
    kept.migrants.ranks.push_back(run.migrants.ranks[d]);
    kept.stayers.ranks.push_back(run.stayers.ranks[d]);
    kept.inbreeding.ranks.push_back(run.inbreeding.ranks[d]);
    kept.frequencies.ranks.push_back(run.frequencies.ranks[d]);
    kept.ancestry.push_back(run.ancestry[d]);
    kept.trapped.push_back(false);
  }
  return kept;
}

// The regularised upper incomplete gamma function Q(a, x) for a > 0. The upper tail of a
// chi-square value s with k degrees of freedom is Q(k / 2, s / 2), which is how testUniformity
// uses it.
double upperGammaQ(double a, double x) {
  if (x <= 0) return 1;
  const double front = std::exp(-x + a * std::log(x) - std::lgamma(a));
  // Each expansion converges quickly on its own side of a + 1. For a = 1 and x = 1 the series sums
  // 1 + 1/2 + 1/6 + ... to e - 1, the front factor is 1/e, and the result is 1 - (e - 1)/e = 1/e,
  // about 0.368.
  if (x < a + 1) {
    // Series of the lower function.
    double term = 1 / a, sum = term;
    for (int n = 1; n < 1000 && std::fabs(term) > 1e-16 * std::fabs(sum); ++n) {
      term *= x / (a + n);
      sum += term;
    }
    // Rounding could take the difference slightly below 0, which is no probability.
    return std::max(0.0, 1 - front * sum);
  }
  // Continued fraction of the upper function (modified Lentz).
  const double tiny = 1e-300;
  // In this branch x is at least a + 1, so b starts at 2 or more and 1 / b is finite. Later
  // denominators can come close to 0 and are replaced by tiny.
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 1000; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double step = d * c;
    h *= step;
    if (std::fabs(step - 1) < 1e-16) break;
  }
  return front * h;
}

namespace {

// The probability that a standard normal value lies at least as far from 0 as z, on either side:
// 1.96 gives about 0.05.
double twoSidedNormalP(double z) { return std::erfc(std::fabs(z) / std::sqrt(2.0)); }

// Mean and variance of the mean of per-cluster values.
struct ClusterMean {
  double mean = 0, varianceOfMean = 0;
};
// Needs at least two values, as the sample variance divides by D - 1. Values 1, 2 and 3 give a
// mean of 2 and a variance of the mean of 2 / 2 / 3 = 1/3.
ClusterMean clusterMean(const std::vector<double>& values) {
  ClusterMean m;
  const double D = static_cast<double>(values.size());
  for (double v : values) m.mean += v / D;
  double ss = 0;
  for (double v : values) ss += (v - m.mean) * (v - m.mean);
  m.varianceOfMean = ss / (D - 1) / D;
  return m;
}

}  // namespace

// Tests pooled ranks for uniformity in three ways: by their mean, by a histogram and by the ECDF.
// Ranks within a data set are correlated, so the spread is taken from one value per data set and
// not from the single ranks.
UniformityTest testUniformity(const RankFamily& family, int nDraws, int bins) {
  UniformityTest t;
  const std::size_t D = family.ranks.size();
  const int values = nDraws + 1;  // ranks 0..nDraws
  if (values % bins != 0) throw std::invalid_argument("the ranks do not fill the bins evenly");
  // With 99 draws there are 100 possible ranks, and 20 bins are 5 wide: ranks 0 to 4 fall in bin 0
  // and 95 to 99 in bin 19. Unequal bins would show a slope that is not in the ranks.
  const int width = values / bins;
  t.histogram.assign(static_cast<std::size_t>(bins), 0);
  std::vector<std::vector<double>> shares(static_cast<std::size_t>(bins), std::vector<double>(D, 0.0));
  std::vector<double> means(D, 0.0);
  double total = 0;
  for (std::size_t d = 0; d < D; ++d) {
    const auto& ranks = family.ranks[d];
    for (int r : ranks) {
      const auto b = static_cast<std::size_t>(r / width);
      ++t.histogram[b];
      // Shares and means weigh each rank by the size of its data set, while the histogram counts
      // ranks singly.
      shares[b][d] += 1.0 / static_cast<double>(ranks.size());
      // The half step centres the scale: ranks 0 to 99 become 0.005 to 0.995, whose mean is
      // exactly 0.5 under uniformity.
      means[d] += (r + 0.5) / values / static_cast<double>(ranks.size());
      ++total;
    }
  }
  const ClusterMean mean = clusterMean(means);
  t.meanRank = mean.mean;
  t.meanRankP = twoSidedNormalP((mean.mean - 0.5) / std::sqrt(mean.varianceOfMean));
  const double expected = total / bins;
  t.lowestShare = t.histogram[0] / expected;

  // Pearson's statistic over the pooled counts and the design effect of each
  // bin: the variance of its share across data sets against the multinomial one.
  const double perSet = total / static_cast<double>(D), q = 1.0 / bins;
  // Ranks that move together within a set inflate Pearson's statistic. If the 10 ranks of each set
  // always fell in the same bin, the variance would be 10 times the multinomial one, and dividing
  // by this design effect takes the excess out again.
  double pearson = 0, design = 0;
  for (int b = 0; b < bins; ++b) {
    pearson += (t.histogram[static_cast<std::size_t>(b)] - expected) *
               (t.histogram[static_cast<std::size_t>(b)] - expected) / expected;
    design += clusterMean(shares[static_cast<std::size_t>(b)]).varianceOfMean /
              (q * (1 - q) / (perSet * static_cast<double>(D)));
  }
  design /= bins;
  t.chiSquare = pearson / design;
  t.chiSquareP = upperGammaQ((bins - 1) / 2.0, t.chiSquare / 2);

  // The ECDF at the inner bin edges, each standardised by its spread across
  // data sets.
  std::vector<double> below(D, 0.0);
  // The last edge is left out: the ECDF is 1 there in each data set, so its spread is 0 and cannot
  // standardise anything.
  for (int b = 0; b + 1 < bins; ++b) {
    for (std::size_t d = 0; d < D; ++d) below[d] += shares[static_cast<std::size_t>(b)][d];
    const ClusterMean e = clusterMean(below);
    const double z = (e.mean - (b + 1) * q) / std::sqrt(e.varianceOfMean);
    t.ecdfMaxZ = std::max(t.ecdfMaxZ, std::fabs(z));
  }
  // A Bonferroni bound: the P-value of the largest of bins - 1 deviations is multiplied by their
  // number and capped at 1.
  t.ecdfP = std::min(1.0, (bins - 1) * twoSidedNormalP(t.ecdfMaxZ));
  return t;
}

// Compares the Brier score of the ancestry calls with the score they would have on average if
// their probabilities were right. A clearly positive z means the calls do worse than they claim,
// as overconfident ones do.
BrierTest testAncestry(const std::vector<std::vector<AncestryCall>>& ancestry) {
  BrierTest t;
  std::vector<double> excess;
  double individuals = 0;
  for (const auto& set : ancestry) {
    double e = 0;
    for (const AncestryCall& call : set) {
      // With probabilities 0.8 and 0.2, the truth in the first class and both halves equal to the
      // whole, score is 0.04 + 0.04 = 0.08, squares and cross are 0.68, and expected is 1 - 1.36 +
      // 0.68 = 0.32.
      double score = 0, squares = 0, cross = 0;
      for (std::size_t c = 0; c < call.probability.size(); ++c) {
        const double p = call.probability[c], o = static_cast<int>(c) == call.truth ? 1 : 0;
        score += (p - o) * (p - o);
        squares += p * p;
        // Squaring a noisy estimate overstates the square of the true probability. The product of
        // two halves of the chain avoids this as far as their errors are independent.
        cross += call.firstHalf[c] * call.secondHalf[c];
      }
      // Expected: 1 - 2 E[p_Y] + sum of p^2, with E[p_Y] = sum of the true p^2.
      const double expected = 1 - 2 * cross + squares;
      t.score += score;
      t.expected += expected;
      // The excess is summed over the data set, because its individuals share one set of
      // parameters and one chain; z then rests on the spread between sets.
      e += score - expected;
      ++individuals;
    }
    excess.push_back(e);
  }
  t.score /= individuals;
  t.expected /= individuals;
  const ClusterMean m = clusterMean(excess);
  t.z = m.mean / std::sqrt(m.varianceOfMean);
  return t;
}

}  // namespace migrastat::simulate

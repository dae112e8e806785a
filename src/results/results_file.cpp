/*
 * Saves the results of a run as a JSON document with two tab-separated tables beside it, and reads
 * the JSON back. On writing, document builds the tree with raw names, withWrittenText converts its
 * strings, and writeIndented lays it out. On reading, parseResultsJson checks format and version
 * first, then takes populations, loci and alleles, against which the sizes of the later parts are
 * checked. The heated-chain, joint-move and redraw sections are written but not read back.
 * Failures come back as message text: an empty string means success.
 */
#include "results/results_file.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "numeric/number_format.h"
#include "results/json_text.h"
#include "report/output_file.h"

namespace migrastat::results {
namespace {

using Json = nlohmann::ordered_json;
using text::writtenText;

// The rate is null rather than 0 when nothing was proposed, which also avoids dividing by zero.
Json rateOrNull(std::int32_t accepted, std::int32_t iterations) {
  if (iterations <= 0) return nullptr;
  return static_cast<double>(accepted) / static_cast<double>(iterations);
}

// A negative proposal count is written as 0, and its rate becomes null through rateOrNull; 25
// accepted of 100 gives 0.25.
Json acceptance(std::int32_t accepted, std::int64_t iterations) {
  return Json{{"accepted", accepted},
              {"proposed", iterations < 0 ? 0 : iterations},
              {"rate", rateOrNull(accepted, iterations)}};
}

// The field is a pointer to a member of RateEstimate, so one function serves mean, sd, lower and
// upper. The nesting stays [from][into], as in r.migration.
template <typename Field>
Json matrix(const RunResults& r, Field field) {
  Json rows = Json::array();
  for (const auto& row : r.migration) {
    Json cells = Json::array();
    for (const RateEstimate& e : row) cells.push_back(e.*field);
    rows.push_back(std::move(cells));
  }
  return rows;
}

// Keys appear in the file in the order they are added here. parseResultsJson looks most of them up
// by name and accepts just the one kFormatVersion, so a renamed or dropped key has to be changed
// there too.
Json document(const RunResults& r) {
  const RunSettings& s = r.settings;
  Json doc;
  doc["format"] = kFormatName;
  doc["formatVersion"] = kFormatVersion;
  doc["settings"] = Json{{"genotypeFile", r.genotypeFile},
                         {"seed", r.seed},
                         {"iterations", s.iterations},
                         {"samplingFrequency", s.samplingFrequency},
                         {"burnIn", s.burnIn},
                         {"deltaP", s.deltap},
                         {"deltaM", s.deltam},
                         {"deltaF", s.deltaF},
                         {"report", s.reportPath},
                         {"switches", r.switches},
                         {"moves", moveRulesName(r.moveRules)}};
  // Written only when set; the reader takes a missing key as false.
  if (r.alleleSweep) doc["settings"]["alleleSweep"] = true;
  // The tuned windows go under settings, while their acceptance counts go under
  // acceptance.afterBurnIn further down. The reader demands the second whenever it finds the
  // first.
  if (r.tuning) {
    const TunedWindows& t = *r.tuning;
    doc["settings"]["tuning"] = Json{{"target", t.target},
                                     {"batchIterations", t.batch},
                                     {"deltaP", t.deltap},
                                     {"deltaM", t.deltam},
                                     {"deltaF", t.deltaF}};
  }
  doc["populations"] = r.populations;
  doc["loci"] = r.loci;
  doc["alleles"] = r.alleles;
  doc["samples"] = Json{{"tallied", r.sampleCount}, {"stored", r.storedSamples}};

  // An ordered_json object keeps its members in a vector, so adding another key to doc may move
  // them. References such as m, f, af and individuals must be finished with before the next key is
  // added to doc.
  Json& m = doc["migration"];
  m["direction"] =
      "mean[i][j] is the rate of migrants from population from[i] into population into[j]: rows are the "
      "source, columns the receiving population, and every column sums to 1";
  m["rows"] = "from";
  m["columns"] = "into";
  m["from"] = r.populations;
  m["into"] = r.populations;
  m["interval"] = "lower and upper are the 2.5% and 97.5% bounds of the stored samples";
  m["mean"] = matrix(r, &RateEstimate::mean);
  m["sd"] = matrix(r, &RateEstimate::sd);
  m["lower"] = matrix(r, &RateEstimate::lower);
  m["upper"] = matrix(r, &RateEstimate::upper);

  Json& f = doc["inbreeding"] = Json::array();
  for (std::size_t p = 0; p < r.inbreeding.size(); ++p)
    f.push_back({{"population", r.populations[p]}, {"mean", r.inbreeding[p].mean}, {"sd", r.inbreeding[p].sd}});

  Json& af = doc["alleleFrequencies"] = Json::array();
  // The labels come from r.loci and r.alleles by the same indices, so these must have the shape of
  // r.alleleFrequencies.
  for (std::size_t p = 0; p < r.alleleFrequencies.size(); ++p) {
    Json loci = Json::array();
    for (std::size_t l = 0; l < r.alleleFrequencies[p].size(); ++l) {
      Json alleles = Json::array();
      for (std::size_t a = 0; a < r.alleleFrequencies[p][l].size(); ++a) {
        const MeanSd& e = r.alleleFrequencies[p][l][a];
        alleles.push_back({{"allele", r.alleles[l][a]}, {"mean", e.mean}, {"sd", e.sd}});
      }
      loci.push_back({{"locus", r.loci[l]}, {"alleles", std::move(alleles)}});
    }
    af.push_back({{"population", r.populations[p]}, {"loci", std::move(loci)}});
  }

  doc["timeClasses"] = kTimeClassNames;
  Json& individuals = doc["individuals"] = Json::array();
  for (const IndividualResult& ind : r.individuals) {
    Json probabilities = Json::array();
    for (std::size_t p = 0; p < ind.counts.size(); ++p) {
      Json byTime = Json::array();
      // The probabilities are derived from the counts for the convenience of other readers of the
      // file; parseResultsJson takes the counts alone.
      for (int t = 0; t < nTimeClasses; ++t) byTime.push_back(assignmentProbability(r, ind, static_cast<int>(p), t));
      probabilities.push_back(std::move(byTime));
    }
    // Without tallied samples there is no most frequent source, so the assignment stays null
    // instead of naming a default population.
    Json assignment = nullptr;
    if (r.sampleCount > 0)
      assignment = {{"source", r.populations[ind.assignedSource]},
                    {"time", ind.assignedTime},
                    {"probability", assignmentProbability(r, ind, ind.assignedSource, ind.assignedTime)}};
    individuals.push_back({{"individual", ind.label},
                           {"population", r.populations[ind.sampledPopulation]},
                           {"counts", ind.counts},
                           {"probabilities", std::move(probabilities)},
                           {"assignment", std::move(assignment)}});
  }

  // Pooled chains: the proposals of every chain.
  const std::int32_t n = r.pooled ? s.iterations * static_cast<std::int32_t>(r.pooled->seeds.size()) : s.iterations;
  // With the allele-frequency sweep an iteration makes a proposal per locus
  // (the run refuses more than 2^31 - 1 of them).
  const std::int64_t perIteration = r.frequencyProposals;
  // perIteration is 64-bit, so the product is too. Two pooled chains of 1000 iterations with 10
  // frequency proposals each make 20000 proposals for the allele frequencies and 2000 for each of
  // the other two.
  doc["acceptance"] = Json{{"alleleFrequencies", acceptance(r.changes.nChangesP, n * perIteration)},
                           {"inbreeding", acceptance(r.changes.nChangesF, n)},
                           {"migrationRates", acceptance(r.changes.nChangesM, n)}};
  if (r.tuning) {
    const TunedWindows& t = *r.tuning;
    doc["acceptance"]["afterBurnIn"] =
        Json{{"alleleFrequencies", acceptance(t.sampledChanges.nChangesP, t.sampledIterations * perIteration)},
             {"inbreeding", acceptance(t.sampledChanges.nChangesF, t.sampledIterations)},
             {"migrationRates", acceptance(t.sampledChanges.nChangesM, t.sampledIterations)}};
  }
  // The mean needs one sample and the sd two; below that they are null, so that a 0 in the file is
  // a computed value.
  const bool sampled = r.sampleCount > 0;
  doc["deviance"] = Json{{"D", sampled ? Json(r.deviance) : Json(nullptr)},
                         {"sd", r.sampleCount > 1 ? Json(r.devianceSd) : Json(nullptr)}};
  if (!r.heated.betas.empty()) {
    Json swaps = Json::array();
    for (std::size_t k = 0; k < r.swaps.size(); ++k) {
      const SwapCounts& s = r.swaps[k];
      // Entry k counts the swaps between neighbours k and k + 1, so there must be at least one
      // more beta than swaps: 4 betas go with 3 entries.
      swaps.push_back({{"betas", {r.heated.betas[k], r.heated.betas[k + 1]}},
                       {"accepted", s.accepted},
                       {"proposed", s.proposed},
                       {"rate", s.proposed > 0 ? Json(static_cast<double>(s.accepted) / static_cast<double>(s.proposed))
                                               : Json(nullptr)}});
    }
    doc["heated"] =
        Json{{"betas", r.heated.betas}, {"swapInterval", r.heated.swapInterval}, {"swaps", std::move(swaps)}};
    if (!r.heatedWindows.empty()) {
      Json deltas = Json::array();
      for (const ProposalWindows& w : r.heatedWindows)
        deltas.push_back({{"deltaP", w.deltap}, {"deltaM", w.deltam}, {"deltaF", w.deltaF}});
      doc["heated"]["deltas"] = std::move(deltas);
    }
  }
  if (r.pooled)
    doc["pooled"] = Json{{"seeds", r.pooled->seeds}, {"agree", r.pooled->agree}, {"verdict", r.pooled->verdict}};
  if (r.jointInterval > 0) {
    const auto counts = [&r](int k) {
      return Json{{"accepted", r.joint.accepted[k]},
                  {"proposed", r.joint.proposed[k]},
                  {"rate", r.joint.proposed[k] > 0 ? Json(static_cast<double>(r.joint.accepted[k]) /
                                                          static_cast<double>(r.joint.proposed[k]))
                                                   : Json(nullptr)}};
    };
    // Slot 0 of the joint counters is absorb and slot 1 is release.
    doc["jointMoves"] = Json{{"every", r.jointInterval}, {"absorb", counts(0)}, {"release", counts(1)}};
  }
  if (r.redrawInterval > 0) {
    const auto counts = [](std::int64_t accepted, std::int64_t proposed) {
      return Json{
          {"accepted", accepted},
          {"proposed", proposed},
          {"rate", proposed > 0 ? Json(static_cast<double>(accepted) / static_cast<double>(proposed)) : Json(nullptr)}};
    };
    Json populations = Json::array();
    // Starts at 1, so element j - 1 of the written array holds the counts of slot j; slot 0 gets
    // no entry of its own.
    for (std::size_t j = 1; j < r.redraw.proposed.size(); ++j)
      populations.push_back(counts(r.redraw.accepted[j], r.redraw.proposed[j]));
    doc["redrawMoves"] = Json{{"every", r.redrawInterval},
                              {"all", counts(r.redraw.totalAccepted(), r.redraw.totalProposed())},
                              {"populations", std::move(populations)}};
  }
  return doc;
}

bool isScalarArray(const Json& j) {
  // An empty array passes as well, since none_of holds for an empty range.
  return j.is_array() && std::none_of(j.begin(), j.end(), [](const Json& e) { return e.is_structured(); });
}

// On one line: scalars, arrays of scalars, arrays of short arrays of
// scalars (an individual's counts by source and time), and objects of up to
// three scalars (an estimate with its label).
bool fitsOnOneLine(const Json& j) {
  if (!j.is_structured() || j.empty() || isScalarArray(j)) return true;
  if (j.is_object())
    return j.size() <= 3 && std::none_of(j.begin(), j.end(), [](const Json& e) { return e.is_structured(); });
  // The limit is on the length of the inner arrays, not on their number. A migration matrix of 3
  // populations therefore also goes on one line, while one of 4 is broken into a line per row.
  return j.is_array() &&
         std::all_of(j.begin(), j.end(), [](const Json& e) { return isScalarArray(e) && e.size() <= nTimeClasses; });
}

// Indented two spaces a level, but with the rows of numbers kept whole, so
// that a matrix reads as one and a large run stays a readable size.
void writeIndented(std::string& out, const Json& j, int indent) {
  // This ends the recursion. dump throws on invalid UTF-8, so the tree must have been through
  // withWrittenText before.
  if (fitsOnOneLine(j)) {
    out += j.dump();
    return;
  }
  const std::string pad(static_cast<std::size_t>(indent) + 2, ' ');
  out += j.is_object() ? "{\n" : "[\n";
  bool first = true;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!first) out += ",\n";
    first = false;
    out += pad;
    // Dumping the key as a JSON string adds its quotes and escapes. It is asked for objects only,
    // because key() throws on an array's iterator.
    if (j.is_object()) out += Json(it.key()).dump() + ": ";
    writeIndented(out, *it, indent + 2);
  }
  out += "\n" + std::string(static_cast<std::size_t>(indent), ' ') + (j.is_object() ? "}" : "]");
}

std::string withoutJsonSuffix(const std::string& path) {
  const std::string suffix = ".json";
  // The comparison is case-sensitive and needs something before the suffix: "run.json" becomes
  // "run", while "run.JSON" and a bare ".json" stay as they are.
  if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
    return path.substr(0, path.size() - suffix.size());
  return path;
}

// Both the label and the populations come from the same document, where names were converted
// alike, so plain equality matches them. With duplicate labels the first one wins. The exception
// ends up as the error text of parseResultsJson.
int populationIndex(const RunResults& r, const std::string& label) {
  for (std::size_t p = 0; p < r.populations.size(); ++p)
    if (r.populations[p] == label) return static_cast<int>(p);
  throw std::invalid_argument("population '" + label + "' is not in populations");
}

// Checks the row count and the length of each row against n, so that the caller can index all four
// matrices by [i][j] without further tests. A value of the wrong type throws from get.
template <typename T>
std::vector<std::vector<T>> square(const Json& rows, std::size_t n, const char* name) {
  auto m = rows.get<std::vector<std::vector<T>>>();
  bool ok = m.size() == n;
  for (const auto& row : m) ok = ok && row.size() == n;
  if (!ok) throw std::invalid_argument(std::string("migration.") + name + " is not one row and column per population");
  return m;
}

}  // namespace

std::string resultsJson(const RunResults& results) {
  std::string text;
  writeIndented(text, withWrittenText(document(results)), 0);
  return text + "\n";
}

// One line for each ordered pair, the non-migrant rates included, with the source changing
// slowest: 3 populations give 9 lines below the header.
std::string migrationTsv(const RunResults& r) {
  std::string text = "from\tinto\tmean\tsd\tlower_2.5\tupper_97.5\n";
  for (std::size_t i = 0; i < r.migration.size(); ++i)
    for (std::size_t j = 0; j < r.migration[i].size(); ++j) {
      const RateEstimate& e = r.migration[i][j];
      text += writtenText(r.populations[i]) + '\t' + writtenText(r.populations[j]) + '\t' + formatShortest(e.mean) +
              '\t' + formatShortest(e.sd) + '\t' + formatShortest(e.lower) + '\t' + formatShortest(e.upper) + '\n';
    }
  return text;
}

std::string assignmentsTsv(const RunResults& r) {
  std::string text = "individual\tpopulation\tassigned_source\tassigned_time\tassigned_probability";
  // The probability columns run by source, then by time class, and the loop over the counts below
  // must keep that order. Two populations give 5 + 2 * 3 = 11 columns.
  for (const std::string& source : r.populations)
    for (int t = 0; t < nTimeClasses; ++t) text += "\tp(" + writtenText(source) + "," + std::to_string(t) + ")";
  text += '\n';
  for (const IndividualResult& ind : r.individuals) {
    text += writtenText(ind.label) + '\t' + writtenText(r.populations[ind.sampledPopulation]);
    // Without samples the three assignment fields stay empty but their tabs are still written, so
    // the probabilities remain under their headings.
    if (r.sampleCount > 0)
      text += '\t' + writtenText(r.populations[ind.assignedSource]) + '\t' + std::to_string(ind.assignedTime) + '\t' +
              formatShortest(assignmentProbability(r, ind, ind.assignedSource, ind.assignedTime));
    else
      text += "\t\t\t";
    for (std::size_t p = 0; p < ind.counts.size(); ++p)
      for (int t = 0; t < nTimeClasses; ++t)
        text += '\t' + formatShortest(assignmentProbability(r, ind, static_cast<int>(p), t));
    text += '\n';
  }
  return text;
}

// "run.json" leads to "run.migration.tsv"; a path with another ending keeps it, as in
// "run.out.migration.tsv".
std::string migrationTsvPath(const std::string& resultsPath) {
  return withoutJsonSuffix(resultsPath) + ".migration.tsv";
}

std::string assignmentsTsvPath(const std::string& resultsPath) {
  return withoutJsonSuffix(resultsPath) + ".assignments.tsv";
}

namespace {

std::string writeFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  // Each file replaces the previous one whole, or leaves it as it was.
  for (const auto& [path, text] : files)
    if (const int error = replaceFileWhole(path, text))
      return "Can't write results file " + path + ": " + std::strerror(error);
  return {};
}

}  // namespace

// The three texts are all built before the first file is touched, so an exception during
// conversion leaves the files on disk unchanged.
std::string writeResultsFiles(const std::string& resultsPath, const RunResults& results) {
  return writeFiles({{resultsPath, resultsJson(results)},
                     {migrationTsvPath(resultsPath), migrationTsv(results)},
                     {assignmentsTsvPath(resultsPath), assignmentsTsv(results)}});
}

// For refreshing the tables alone: resultsPath serves just to derive their names, and the JSON
// file is not written.
std::string writeTableFiles(const std::string& resultsPath, const RunResults& results) {
  return writeFiles({{migrationTsvPath(resultsPath), migrationTsv(results)},
                     {assignmentsTsvPath(resultsPath), assignmentsTsv(results)}});
}

// The source is the name put before an error message. Results are filled in as the parsing goes,
// so after an error they may be partly set; the caller must look at error before using them.
ResultsOrError parseResultsJson(const std::string& text, const std::string& source) {
  ResultsOrError out;
  RunResults& r = out.results;
  try {
    const Json doc = Json::parse(text);
    if (doc.at("format") != kFormatName) throw std::invalid_argument("not a Migrastat results document");
    if (doc.at("formatVersion") != kFormatVersion)
      throw std::invalid_argument("format version " + doc.at("formatVersion").dump() + " is not " +
                                  std::to_string(kFormatVersion));
    const Json& s = doc.at("settings");
    r.genotypeFile = s.at("genotypeFile").get<std::string>();
    r.seed = s.at("seed").get<std::int32_t>();
    // The negation is done in unsigned arithmetic because negating the smallest 32-bit integer
    // would overflow. A seed of 42 gives -42.
    r.settings.idum = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r.seed));
    r.settings.iterations = s.at("iterations").get<std::int32_t>();
    r.settings.samplingFrequency = s.at("samplingFrequency").get<std::int32_t>();
    r.settings.burnIn = s.at("burnIn").get<std::int32_t>();
    r.settings.deltap = s.at("deltaP").get<double>();
    r.settings.deltam = s.at("deltaM").get<double>();
    r.settings.deltaF = s.at("deltaF").get<double>();
    r.settings.reportPath = s.at("report").get<std::string>();
    r.switches = s.at("switches").get<std::string>();
    const std::optional<MoveRules> rules = moveRulesNamed(s.at("moves").get<std::string>());
    // An unknown name is an error rather than a fall back to default rules, since the results
    // would then be labelled with rules they were not made under.
    if (!rules) throw std::invalid_argument("settings.moves " + s.at("moves").dump() + " names no move rules");
    r.moveRules = *rules;
    r.alleleSweep = s.value("alleleSweep", false);

    r.populations = doc.at("populations").get<std::vector<std::string>>();
    r.loci = doc.at("loci").get<std::vector<std::string>>();
    // Has to follow the reading of the loci: with the sweep, 12 loci mean 12 proposals an
    // iteration.
    if (r.alleleSweep) r.frequencyProposals = static_cast<std::int32_t>(r.loci.size());
    r.alleles = doc.at("alleles").get<std::vector<std::vector<std::string>>>();
    r.sampleCount = doc.at("samples").at("tallied").get<std::int32_t>();
    r.storedSamples = doc.at("samples").at("stored").get<std::int32_t>();
    const std::size_t P = r.populations.size();

    const Json& m = doc.at("migration");
    // A transposed matrix would have the same shape and pass the size checks, so the stated
    // orientation is tested instead.
    if (m.at("rows") != "from" || m.at("columns") != "into")
      throw std::invalid_argument("migration rows must be 'from' and columns 'into'");
    const auto mean = square<double>(m.at("mean"), P, "mean");
    const auto sd = square<double>(m.at("sd"), P, "sd");
    const auto lower = square<double>(m.at("lower"), P, "lower");
    const auto upper = square<double>(m.at("upper"), P, "upper");
    r.migration.assign(P, std::vector<RateEstimate>(P));
    // The braces fill RateEstimate by position, so the four values must stay in the order of its
    // members.
    for (std::size_t i = 0; i < P; ++i)
      for (std::size_t j = 0; j < P; ++j) r.migration[i][j] = {mean[i][j], sd[i][j], lower[i][j], upper[i][j]};

    // Entries are taken by position and their population label is not consulted; the order must be
    // that of populations. The same holds for the allele frequencies below.
    for (const Json& f : doc.at("inbreeding")) r.inbreeding.push_back({f.at("mean"), f.at("sd")});
    if (r.inbreeding.size() != P) throw std::invalid_argument("inbreeding is not one entry per population");
    if (r.alleles.size() != r.loci.size()) throw std::invalid_argument("alleles are not one list per locus");
    for (const Json& pop : doc.at("alleleFrequencies")) {
      auto& byLocus = r.alleleFrequencies.emplace_back();
      for (const Json& locus : pop.at("loci")) {
        auto& byAllele = byLocus.emplace_back();
        for (const Json& a : locus.at("alleles")) byAllele.push_back({a.at("mean"), a.at("sd")});
      }
    }
    bool frequenciesFit = r.alleleFrequencies.size() == P;
    for (const auto& byLocus : r.alleleFrequencies) {
      frequenciesFit = frequenciesFit && byLocus.size() == r.loci.size();
      // The flag in the loop condition keeps r.alleles[l] in range: it is still true only if this
      // population has one entry per locus, and alleles were matched to loci above.
      for (std::size_t l = 0; frequenciesFit && l < byLocus.size(); ++l)
        frequenciesFit = byLocus[l].size() == r.alleles[l].size();
    }
    if (!frequenciesFit)
      throw std::invalid_argument("alleleFrequencies are not one entry per population, locus and allele");

    for (const Json& ind : doc.at("individuals")) {
      IndividualResult& x = r.individuals.emplace_back();
      x.label = ind.at("individual").get<std::string>();
      x.sampledPopulation = populationIndex(r, ind.at("population").get<std::string>());
      x.counts = ind.at("counts").get<std::vector<std::vector<std::int32_t>>>();
      bool ok = x.counts.size() == P;
      for (const auto& byTime : x.counts) ok = ok && byTime.size() == nTimeClasses;
      if (!ok) throw std::invalid_argument("counts of individual '" + x.label + "' are not three per population");
      const Json& a = ind.at("assignment");
      // A null assignment, written when nothing was tallied, leaves the source and time at their
      // initial values.
      if (!a.is_null()) {
        x.assignedSource = populationIndex(r, a.at("source").get<std::string>());
        x.assignedTime = a.at("time").get<int>();
        // The time is later used as a class index next to the source, so a value outside the
        // classes is refused here.
        if (x.assignedTime < 0 || x.assignedTime >= nTimeClasses)
          throw std::invalid_argument("the assignment time of individual '" + x.label + "' is not 0, 1 or 2");
      }
    }

    // Just the accepted counts are read; document works out the proposed counts and rates again
    // from the iterations.
    const Json& acc = doc.at("acceptance");
    r.changes.nChangesP = acc.at("alleleFrequencies").at("accepted").get<std::int32_t>();
    r.changes.nChangesF = acc.at("inbreeding").at("accepted").get<std::int32_t>();
    r.changes.nChangesM = acc.at("migrationRates").at("accepted").get<std::int32_t>();
    if (s.contains("tuning")) {
      const Json& t = s.at("tuning");
      TunedWindows& w = r.tuning.emplace();
      w.target = t.at("target").get<double>();
      w.batch = t.at("batchIterations").get<std::int32_t>();
      w.deltap = t.at("deltaP").get<double>();
      w.deltam = t.at("deltaM").get<double>();
      w.deltaF = t.at("deltaF").get<double>();
      const Json& after = acc.at("afterBurnIn");
      // Taken from inbreeding because it makes one proposal an iteration; the count for the allele
      // frequencies is multiplied by the proposals per iteration.
      w.sampledIterations = after.at("inbreeding").at("proposed").get<std::int32_t>();
      w.sampledChanges = {after.at("alleleFrequencies").at("accepted").get<std::int32_t>(),
                          after.at("inbreeding").at("accepted").get<std::int32_t>(),
                          after.at("migrationRates").at("accepted").get<std::int32_t>()};
    }
    if (doc.contains("pooled")) {
      const Json& p = doc.at("pooled");
      RunResults::PooledChains& pooled = r.pooled.emplace();
      pooled.seeds = p.at("seeds").get<std::vector<std::int32_t>>();
      pooled.agree = p.at("agree").get<bool>();
      pooled.verdict = p.at("verdict").get<std::vector<std::string>>();
    }
    // Written from this version on.
    if (doc.contains("deviance")) {
      const Json& d = doc.at("deviance");
      // Null becomes 0.0 here, so whether there was a deviance at all has to be told from
      // sampleCount. Writing the results again restores the null by that test.
      r.deviance = d.at("D").is_null() ? 0.0 : d.at("D").get<double>();
      r.devianceSd = d.at("sd").is_null() ? 0.0 : d.at("sd").get<double>();
    }
  } catch (const std::exception& e) {
    // Malformed JSON, missing keys, wrong types and the checks above all arrive here as exceptions
    // and become one message.
    out.error = source + ": " + e.what();
  }
  return out;
}

ResultsOrError readResultsFile(const std::string& path) {
  std::error_code ec;
  // Tested before opening, because on some platforms a folder opens as a stream and would then
  // look like an empty file. With the error code the test does not throw, and a path that cannot
  // be examined goes on to the open below.
  if (std::filesystem::is_directory(path, ec)) {
    ResultsOrError out;
    out.error = path + ": is a folder, not a results file";
    return out;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ResultsOrError out;
    out.error = "cannot open " + path + ": " + std::strerror(errno);
    return out;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // Caught here because the parser would report a syntax error at the end of input, which says
  // less about an empty file.
  if (text.str().empty()) {
    ResultsOrError out;
    out.error = path + ": the file is empty: it holds no results";
    return out;
  }
  return parseResultsJson(text.str(), path);
}

}  // namespace migrastat::results

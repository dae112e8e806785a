/*
 * Turns settings and failures into sentences for the user; it prints nothing itself, and an empty
 * text or list means that there is nothing to say. Before a run, settingsSyntaxError names the
 * first text that does not convert, and settingsWarnings lists values that convert but are
 * doubtful. After a failed run, failureCause goes from the kind of failure and its facts to a
 * cause, asking the file system again when the report could not be created. The syntax check and
 * the cause of a failed conversion share one table of fields, so they name the same options and
 * examples.
 */
#include "cli/run_messages.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "data/genotype_data.h"
#include "data/genotype_reader.h"
#include "platform/system_files.h"
#include "run/text_conversion.h"
#include "cli/usage_errors.h"

namespace migrastat::cli {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string systemText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Why the run could not open the genotype file, from the error it met.
std::string whyCannotRead(const std::string& path, int error) {
  // An empty name is told apart first, since the system's text for it would speak of a file that
  // does not exist. An error of 0 means that none is known and leads to the last line.
  if (path.empty()) return "no file name was given";
  if (error == EISDIR) return "it is a folder";
  if (error != 0) return systemText(error);
  return "it could not be opened";
}

// One option of the settings texts, in the order a run converts them.
struct Field {
  const char* name;  // the run's name of the field (kSeedField, ...)
  const char* option;
  // Points into the SettingsTexts given to settingsFields, which has to outlive the Field.
  const std::string* text;
  bool integer;
  // Null in the list that settingsWarnings builds, which does not read it; a message that needs an
  // example has to take its fields from settingsFields.
  const char* example;
};

// The settings texts in the order a run converts them.
std::vector<Field> settingsFields(const SettingsTexts& t) {
  return {{kSeedField, "--seed", &t.seed, true, "10"},
          {kIterationsField, "--iterations", &t.iterations, true, "3000000"},
          {kSamplingFrequencyField, "--sampling-frequency", &t.samplingFrequency, true, "2000"},
          {kBurnInField, "--burn-in", &t.burnIn, true, "999999"},
          {kDeltapField, "--delta-p", &t.deltap, false, "0.15"},
          {kDeltamField, "--delta-m", &t.deltam, false, "0.15"},
          {kDeltaFField, "--delta-f", &t.deltaF, false, "0.15"}};
}

// The field whose text did not convert, named by the failure.
std::string conversionCause(const RunFailureFacts& facts, const RunRequest& request) {
  for (const Field& f : settingsFields(request.texts)) {
    // The failure carries the run's name of the field, not the option, and it is compared as text.
    // A null or unknown name matches no field and gives an empty cause.
    if (facts.setting == nullptr || std::strcmp(f.name, facts.setting) != 0) continue;
    if (f.integer)
      return std::string(f.option) +
             " takes a whole number written with digits only (no blanks, point or "
             "exponent), for example " +
             f.option + " " + f.example;
    return std::string(f.option) +
           " takes a decimal number written with a point (no blanks or commas), for "
           "example " +
           f.option + " " + f.example;
  }
  return {};
}

std::string capacityCause(const CapacityExcess& excess) {
  // Serves the three counts of the data as a whole: a count of 6100 individuals with a most of
  // 5999 gives "the data hold 6100 individuals; at most 5999 are supported: ...". Alleles leave
  // the switch instead, as their sentence has to name the locus.
  const auto held = [&excess](const char* what, const char* remedy) {
    return "the data hold " + std::to_string(excess.count) + " " + what + "; at most " + std::to_string(excess.most) +
           " are supported: " + remedy;
  };
  switch (excess.kind) {
    case CapacityExcess::Kind::Individuals: return held("individuals", "analyse a subset of the individuals");
    case CapacityExcess::Kind::Populations: return held("populations", "merge populations or analyse a subset");
    case CapacityExcess::Kind::Loci: return held("loci", "analyse a subset of the loci");
    case CapacityExcess::Kind::Alleles: break;
  }
  return "locus " + std::to_string(excess.locus) + " (" + excess.locusLabel + ") has " + std::to_string(excess.count) +
         " alleles; at most " + std::to_string(excess.most) +
         " are supported: merge rare alleles or leave the locus out";
}

}  // namespace

// Looks for the cause in the state of the path as it is now, from the most telling to the most
// general, and falls back on the error the caller met. The file system queries take an error_code,
// so a path that cannot be examined does not make them throw.
std::string whyCannotCreate(const std::string& path, int error) {
  if (path.empty()) return "the name is empty";
  std::error_code ec;
  if (fs::is_directory(platform::fsPath(path), ec)) return "it is a folder";
  // Empty for a bare name such as study.txt; the folder tests are then passed over and the
  // permission test uses the current folder.
  const fs::path parent = platform::fsPath(path).parent_path();
  if (!parent.empty()) {
    const fs::file_status status = fs::status(parent, ec);
    if (status.type() == fs::file_type::not_found)
      return "the folder " + quoted(platform::pathText(parent)) + " does not exist";
    if (status.type() != fs::file_type::unknown && status.type() != fs::file_type::directory)
      return quoted(platform::pathText(parent)) + " is not a folder";
  }
  // Asked without creating or emptying anything.
  if (fs::exists(platform::fsPath(path), ec)) {
    // An existing file is tested itself, a new one through its folder, which on POSIX systems
    // needs search permission (X_OK) as well. errno is read at once, before another call can
    // change it.
    if (platform::canWrite(path) != 0) return systemText(errno);
#ifdef _WIN32
  } else if (platform::canWrite(parent.empty() ? "." : platform::pathText(parent)) != 0) {
#else
  } else if (::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) != 0) {
#endif
    return systemText(errno);
  }
  // The tests above found nothing wrong, as on a full disk, so the caller's own error is given.
  if (error != 0) return systemText(error);
  return "it could not be opened for writing";
}

std::string settingsSyntaxError(const SettingsTexts& texts) {
  // Stops at the first text that fails: with both --seed and --burn-in wrong, only --seed is
  // named.
  for (const Field& f : settingsFields(texts)) {
    if (f.integer && !parseInteger(*f.text))
      return expectedValueError(f.option,
                                "a whole number from -2147483648 to 2147483647 written with digits only (no blanks, "
                                "point or exponent), for example " +
                                    std::string(f.option) + " " + f.example,
                                *f.text);
    if (!f.integer && !parseDecimal(*f.text))
      return expectedValueError(f.option,
                                "a decimal number written with a point (no blanks or commas), for example " +
                                    std::string(f.option) + " " + f.example,
                                *f.text);
  }
  return {};
}

// Gives at most five warnings: one for the seed, one for iterations, burn-in and frequency
// together, and one for each delta. A text that does not convert is passed over, as
// settingsSyntaxError is there to name it.
std::vector<std::string> settingsWarnings(const SettingsTexts& t) {
  std::vector<std::string> warnings;
  const std::optional<std::int32_t> seed = parseInteger(t.seed);
  const std::optional<std::int32_t> iterations = parseInteger(t.iterations);
  const std::optional<std::int32_t> frequency = parseInteger(t.samplingFrequency);
  const std::optional<std::int32_t> burnIn = parseInteger(t.burnIn);
  const std::string noSample = ": no sample will be stored and every estimate in the report will be 0";
  if (seed && *seed <= 0)
    warnings.push_back("--seed " + t.seed +
                       ": a seed of 0 or below starts every new run from the stream of "
                       "seed 1; give each independent run its own positive seed");
  // The cases exclude each other, so that one lack of samples is not reported twice: 0 iterations
  // would also be too few for any burn-in of 0 or more.
  if (iterations && *iterations <= 0) {
    warnings.push_back("--iterations " + t.iterations + " makes no iteration" + noSample +
                       "; give a positive number of iterations");
  } else if (iterations && burnIn && *burnIn >= *iterations) {
    warnings.push_back("--burn-in " + t.burnIn + " is not below --iterations " + t.iterations + noSample +
                       "; choose a burn-in below the iterations, for example --burn-in " +
                       std::to_string(*iterations / 3));
  } else if (iterations && burnIn && frequency && *frequency >= 1) {
    // Sampled iterations: the multiples of the frequency above the burn-in
    // and below the iterations.
    const std::int64_t n = *iterations, b = *burnIn, f = *frequency;
    // The first multiple of f strictly above b: 999999 and 2000 give (499 + 1) * 2000 = 1000000,
    // and a burn-in of 4000 gives 6000, not 4000. The 64-bit types are needed: 2000000000 and
    // 1500000000 give 3000000000, beyond a 32-bit integer.
    const std::int64_t first = b < 0 ? 0 : (b / f + 1) * f;
    // Iterations count from 0, so n - 1 is the last. With n = 10000, b = 9000 and f = 2000 the
    // first sample would fall on 10000, past 9999, and the text speaks of 999 iterations after the
    // burn-in.
    if (first > n - 1)
      warnings.push_back("--sampling-frequency " + t.samplingFrequency + " is above the " + std::to_string(n - 1 - b) +
                         " iterations after the burn-in" + noSample + "; choose a smaller sampling frequency");
  }
  const Field windows[] = {{kDeltapField, "--delta-p", &t.deltap, false, nullptr},
                           {kDeltamField, "--delta-m", &t.deltam, false, nullptr},
                           {kDeltaFField, "--delta-f", &t.deltaF, false, nullptr}};
  for (const Field& w : windows) {
    const std::optional<double> value = parseDecimal(*w.text);
    // The range is open at 0 and closed at 1: a delta of 1 passes, a delta of 0 is warned about.
    if (!value || (*value > 0 && *value <= 1)) continue;
    warnings.push_back(std::string(w.option) + " " + *w.text + " is outside the range the help gives (above 0, at " +
                       "most 1): " +
                       (*value <= 0 ? "the chain will not move that parameter"
                                    : "most proposals will fall out of range and be rejected"));
  }
  return warnings;
}

bool causeGoesFirst(const RunFailureFacts& facts) { return facts.kind == RunFailureKind::GenotypeFileNotOpened; }

std::string failureCause(const RunFailureFacts& facts, const RunRequest& request) {
  // The names as given (a converted copy is not the file the user named).
  const std::string& data = request.genotypeFileName;
  const std::string& report = request.texts.reportPath;
  const auto atLine = [&facts] { return "line " + std::to_string(facts.line); };
  switch (facts.kind) {
    case RunFailureKind::Unclassified: return {};
    case RunFailureKind::GenotypeFileNotOpened:
      return "cannot read genotype file " + quoted(data) + ": " + whyCannotRead(data, facts.error);
    case RunFailureKind::ReportNotCreated: {
      // The report is written first to a temporary file beside it, whose
      // name is longer than the report's: a name near the longest a folder
      // takes fails there.
      if (facts.error == ENAMETOOLONG) {
        struct stat info;
        // Tells the two cases apart by asking for the report's own name. Where a name may take 255
        // bytes, one of 250 passes here, while a temporary name 10 bytes longer fails.
        const bool ownNameTooLong = ::stat(report.c_str(), &info) != 0 && errno == ENAMETOOLONG;
        return "cannot create report " + quoted(report) + ": " + systemText(ENAMETOOLONG) +
               (ownNameTooLong ? ""
                               : " (the report is first written to a temporary file beside it, whose name is "
                                 "longer)") +
               "; give --output a shorter name";
      }
      return "cannot create report " + quoted(report) + ": " + whyCannotCreate(report, facts.error) +
             "; give --output the name of a file in an existing folder";
    }
    case RunFailureKind::SettingNotConverted: return conversionCause(facts, request);
    case RunFailureKind::SamplingFrequencyBelowOne:
      return "give --sampling-frequency a whole number of 1 or more, for example --sampling-frequency 2000";
    case RunFailureKind::GenotypeLineTooLong:
      // A line of 300 characters comes as pieces of 255 and 45; the second is taken as a line of
      // its own and so needs five fields too.
      return "in " + quoted(data) + " the reader takes a line in pieces of at most 255 characters, and the rest of " +
             atLine() + " after its 255th holds fewer than five fields: shorten its labels or the text after the " +
             "fifth field";
    case RunFailureKind::GenotypeLineTooFewFields:
      return "in " + quoted(data) + " each line needs individual, population, locus and two alleles; complete " +
             atLine() + " or make it a comment by starting it with %";
    case RunFailureKind::ReportIsGenotypeFile:
      return "--output " + quoted(report) + " names the genotype file " + quoted(data) + ": choose another report name";
    case RunFailureKind::TooFewPopulations:
      // Fewer than two populations means 0 or 1: none at all points to a file without data lines,
      // one to a file that lacks a second population.
      if (facts.count == 0)
        return quoted(data) +
               " holds no data: no line with individual, population, locus and two alleles (it is "
               "empty or holds only blank and comment lines)";
      return quoted(data) +
             " holds a single population (the second field of each line): migration rates need two "
             "or more";
    case RunFailureKind::LocusWithoutAllele:
      return "every genotype of that locus in " + quoted(data) + " is missing (0, 00 or 000): check its allele " +
             "codes or leave the locus out";
    case RunFailureKind::CapacityExceeded: return facts.capacity ? capacityCause(*facts.capacity) : std::string();
  }
  return {};
}

}  // namespace migrastat::cli

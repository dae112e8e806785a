/*
 * Registers the simulate subcommand and runs it: the parser fills one shared options object, and
 * the returned runner builds a model from it, draws the data and writes the genotypes, an optional
 * population map and the true values. Paths left empty are derived from the output path before
 * anything is written, because the comment lines in the genotype file name the truth file.
 * Failures travel as exceptions up to the runner, which turns them into a message and an exit
 * status.
 */
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/run_messages.h"
#include "numeric/number_format.h"
#include "platform/system_files.h"
#include "report/output_file.h"
#include "simulate/simulation_model.h"
#include "simulate/simulator.h"

namespace migrastat::cli {
namespace {

// Filled by the parser and completed by simulateAndWrite. An empty matrixFile means the single
// migration rate applies; an empty truth or populationMap means the path is derived from output.
struct SimulateOptions {
  simulate::SimulationRequest request;
  std::string matrixFile;
  std::string output = "simulated.txt";
  std::string truth;
  bool fromPrior = false;
  bool vcf = false;
  std::string populationMap;
};

// Shortest text that reads back as the same number, so that the comment
// lines reproduce the file exactly.
std::string shortest(double x) { return formatShortest(x); }
// The overload for counts lets joined handle lists of integers and of reals alike.
std::string shortest(int x) { return std::to_string(x); }

// Puts commas between the values and none at the ends, the form the list options read back: 20, 30
// and 40 become "20,30,40". An empty list gives an empty string.
template <typename T>
std::string joined(const std::vector<T>& values) {
  std::string out;
  for (std::size_t k = 0; k < values.size(); ++k) out += (k ? "," : "") + shortest(values[k]);
  return out;
}

// The options that reproduce the file, one per comment line (the reader cuts
// lines after 255 characters).
std::vector<std::string> describe(const SimulateOptions& o) {
  // Called only once o.truth has its final value, since both variants below print it.
  const simulate::SimulationRequest& r = o.request;
  const std::string extra = std::string(o.vcf ? " --vcf" : "") + (r.beyondCapacity ? " --beyond-capacity" : "");
  // The migration, inbreeding and fst options are left out here: they cannot be combined with
  // --from-prior, so a command line repeating them would be refused.
  if (o.fromPrior)
    return {"Simulated by migrastat-cli simulate from the model's prior; the true values are in",
            "  " + o.truth,
            "  --from-prior --populations " + shortest(r.nPops),
            "  --individuals " + joined(r.individuals),
            "  --loci " + shortest(r.nLoci),
            "  --alleles " + joined(r.alleles),
            "  --missing " + shortest(r.missingFraction) + " --seed " + std::to_string(r.seed) + extra};
  return {"Simulated by migrastat-cli simulate with known migration; the true values are in",
          "  " + o.truth,
          "  --populations " + shortest(r.nPops),
          "  --individuals " + joined(r.individuals),
          "  --loci " + shortest(r.nLoci),
          "  --alleles " + joined(r.alleles),
          o.matrixFile.empty() ? "  --migration " + shortest(r.migrationRate) : "  --migration-file " + o.matrixFile,
          "  --inbreeding " + joined(r.inbreeding),
          "  --fst " + shortest(r.fst) + " --missing " + shortest(r.missingFraction) + " --seed " +
              std::to_string(r.seed) + extra};
}

// Only the last extension is replaced: "out/sim.txt" gives "out/sim.truth.json", and "sim" without
// an extension gives "sim.truth.json".
std::string defaultTruthPath(const std::string& output) {
  return platform::pathText(platform::fsPath(output).replace_extension(".truth.json"));
}

std::string defaultPopulationMapPath(const std::string& output) {
  return platform::pathText(platform::fsPath(output).replace_extension(".popmap"));
}

// Comparing the texts settles equal names even when no such file exists yet, where equivalent can
// only report an error. For existing files equivalent also sees through different spellings and
// links. The error code keeps it from throwing, and an error counts as not the same.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return a == b || std::filesystem::equivalent(platform::fsPath(a), platform::fsPath(b), ec);
}

std::string fileName(const std::string& path) { return platform::pathText(platform::fsPath(path).filename()); }

// The message is an ordinary argument, so it is built on every call, also when the condition
// holds; whatever composes it must work in that case too.
void require(bool holds, const std::string& otherwise) {
  if (!holds) throw simulate::SimulationFailure(otherwise);
}

// Simulates and writes both files; throws SimulationFailure.
void simulateAndWrite(SimulateOptions& o) {
  // The matrix must be in the request before the model is built from it. Reading and building both
  // come before any output file is opened, so a refused setting leaves earlier files untouched.
  if (!o.matrixFile.empty()) o.request.migrationMatrix = simulate::readMigrationMatrixFile(o.matrixFile);
  const simulate::SimulationModel model = simulate::buildSimulationModel(o.request);
  if (o.truth.empty()) o.truth = defaultTruthPath(o.output);
  // The files are written one after the other, so two equal paths would let the later one replace
  // the earlier. The check needs the derived path, hence its place after the default is filled in.
  require(!sameFile(o.truth, o.output), "the truth file must not be the genotype file");
  if (o.vcf) {
    if (o.populationMap.empty()) o.populationMap = defaultPopulationMapPath(o.output);
    require(!sameFile(o.populationMap, o.output) && !sameFile(o.populationMap, o.truth),
            "the population map must be neither the VCF nor the truth file");
  }

  // A VCF is drawn locus by locus as it is written, so that memory holds one
  // locus of any number of individuals; the genotype file holds them all.
  std::optional<simulate::LocusByLocusSimulation> byLocus;
  simulate::SimulatedData whole;
  if (o.vcf)
    byLocus.emplace(model);
  else
    whole = o.fromPrior ? simulate::simulateFromPrior(model) : simulate::simulateData(model);
  // The code below reads the individuals through this one reference, whichever way they were
  // simulated. It may refer into byLocus or whole, so both have to stay in scope until the summary
  // line is printed.
  const simulate::SimulatedData& data = byLocus ? byLocus->data() : whole;

  // Each file replaces the previous one whole once written, or leaves it.
  const auto writeStaged = [](const std::string& path, const auto& write) {
    // A new staged file for each path. If write throws, commit is not reached; a commit that fails
    // is reported as a failure of the whole command, and the files after it are not written.
    StagedFile file;
    const int error = file.open(path, {});
    require(error == 0, "cannot create '" + path + "': " + whyCannotCreate(path, error));
    write(file.stream());
    require(file.commit() == 0, "cannot write '" + path + "'");
  };
  // The genotypes go first: with --vcf this step is what draws the loci, so the map and the truth
  // file follow it.
  writeStaged(o.output, [&](std::ostream& out) {
    if (byLocus)
      simulate::writeVcf(out, *byLocus, describe(o));
    else
      simulate::writeGenotypeFile(out, data, describe(o));
  });
  if (o.vcf)
    writeStaged(o.populationMap,
                [&](std::ostream& out) { simulate::writePopulationMap(out, data, fileName(o.output)); });
  writeStaged(o.truth, [&](std::ostream& out) {
    // Files are named without their folder, so the set can be moved together. Without --vcf the
    // map's name is passed as an empty string.
    simulate::writeTruthJson(out, data, fileName(o.output), o.vcf ? fileName(o.populationMap) : std::string());
  });

  int migrants = 0, offspring = 0;
  // Element 0 is not an individual, so counting starts at 1 and the total printed below is the
  // size minus one. A migrantTime of 1 counts as a migrant and 2 as a migrant's offspring; each
  // comparison adds 0 or 1.
  for (std::size_t i = 1; i < data.individuals.size(); ++i) {
    migrants += data.individuals[i].migrantTime == 1;
    offspring += data.individuals[i].migrantTime == 2;
  }
  std::cout << "Wrote " << data.individuals.size() - 1 << " individuals of " << model.nPops << " populations at "
            << model.nLoci << " loci to " << o.output << " (" << migrants << " migrants, " << offspring
            << " migrants' offspring); " << (o.vcf ? "population map in " + o.populationMap + "; " : std::string())
            << "true values in " << o.truth << '\n';
}

}  // namespace

// Adds the options to app and returns the function that runs the command. The options object is
// shared with that function because parsing writes into it after this one has returned. The
// subcommand and the output option are plain pointers owned by app, so app must outlive the
// runner.
CommandRunner addSimulateCommand(CLI::App& app) {
  auto options = std::make_shared<SimulateOptions>();
  simulate::SimulationRequest& r = options->request;
  CLI::App* sim = app.add_subcommand(
      "simulate", "Simulate genotypes with known migration rates, and write them with their true values");
  // capture_default_str takes the value the field has now, so the defaults shown in the help are
  // the initial values of the request.
  sim->add_option("--populations", r.nPops, "Number of populations (2 to 19)")->capture_default_str();
  sim->add_option("--individuals", r.individuals,
                  "Individuals sampled per population: one number for all, or one per population\n"
                  "(comma-separated); at most 5999 in all")
      ->delimiter(',')
      ->capture_default_str();
  sim->add_option("--loci", r.nLoci, "Number of loci (1 to 34)")->capture_default_str();
  sim->add_option("--alleles", r.alleles,
                  "Alleles per locus (1 to 40): one number for all, or one per locus (comma-separated).\n"
                  "An allele too rare to be drawn does not appear in the file")
      ->delimiter(',')
      ->capture_default_str();
  CLI::Option* rate =
      sim->add_option("--migration", r.migrationRate,
                      "Migration rate m[i][j] between every ordered pair of populations; the rates into\n"
                      "one population may add up to at most 1/3")
          ->capture_default_str();
  sim->add_option("--migration-file", options->matrixFile,
                  "Migration matrix instead of one rate: a row per source population i, a column\n"
                  "per receiving population j, entry m[i][j] (the report's layout); numbers\n"
                  "separated by blanks, tabs or commas; lines starting with % or # skipped;\n"
                  "the diagonal is ignored (it is 1 minus the column's other rates)")
      ->excludes(rate)
      ->check(CLI::ExistingFile);
  CLI::Option* inbreeding =
      sim->add_option("--inbreeding", r.inbreeding,
                      "Inbreeding value F, 0 <= F < 1: one for all populations, or one per population\n"
                      "(comma-separated)")
          ->delimiter(',')
          ->capture_default_str();
  CLI::Option* fst = sim->add_option("--fst", r.fst,
                                     "Differentiation, 0 < fst < 1: each population's allele frequencies are\n"
                                     "Dirichlet around the ancestral ones with variance fst * p * (1 - p)")
                         ->capture_default_str();
  // The options excluded by name must already be registered, since CLI11 looks the name up at
  // once. The same holds for --vcf, which names --from-prior, and --pop-map, which names --vcf.
  sim->add_flag("--from-prior", options->fromPrior,
                "Draw the migration rates, F and allele frequencies from the prior the chain\n"
                "targets instead of taking them from the options (for calibration checks); a draw\n"
                "in which some allele is never observed is discarded and drawn again")
      ->excludes(rate)
      ->excludes("--migration-file")
      ->excludes(inbreeding)
      ->excludes(fst);
  sim->add_option("--missing", r.missingFraction, "Fraction of genotypes written as missing (0 0), 0 <= fraction < 1")
      ->capture_default_str();
  sim->add_option("--seed", r.seed, "Random seed, 0 or more; the same seed and options give the same files")
      ->capture_default_str()
      ->check(CLI::Validator(
          // Read as unsigned, -1 would wrap to 18446744073709551615, and a
          // number beyond the largest would saturate to it.
          [](std::string& value) -> std::string {
            if (value.find('-') != std::string::npos) return "must not be negative";
            std::uint64_t seed = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seed);
            // Only a number too large is refused here: 18446744073709551616 is one past the limit.
            // Text that is no number passes, and is left to the option's own conversion.
            if (error == std::errc::result_out_of_range)
              return value + " is beyond the largest seed: give a whole number from 0 to " + std::to_string(UINT64_MAX);
            return {};
          },
          "UINT", "non-negative"));
  CLI::Option* output = sim->add_option("--output", options->output, "Genotype file to write")->capture_default_str();
  sim->add_flag("--vcf", options->vcf,
                "Write the genotypes as a VCF (--output, default simulated.vcf) with a population\n"
                "map beside it instead of a genotype file: biallelic SNPs with --alleles 2. The loci\n"
                "are drawn one at a time as they are written, so the same seed gives other\n"
                "genotypes than without --vcf")
      ->excludes("--from-prior");
  sim->add_option("--pop-map", options->populationMap,
                  "Population map to write with --vcf; default: the VCF's name with the extension\n"
                  ".popmap")
      ->needs("--vcf");
  sim->add_flag("--beyond-capacity", r.beyondCapacity,
                "Allow more than 19 populations, 34 loci, 40 alleles at a locus and 5999\n"
                "individuals (counts up to 2147483647, as the memory allows), for data sets of\n"
                "SNPs");
  sim->add_option("--truth", options->truth,
                  "Truth file (JSON) to write; default: the genotype file's name with the\n"
                  "extension .truth.json");
  sim->footer(
      "An individual sampled in population j is a non-migrant with probability\n"
      "1 - 3 * (sum of the rates into j), a migrant from i with probability m[i][j] and a\n"
      "migrant's offspring from i with probability 2 * m[i][j]. Ancestral allele frequencies are\n"
      "uniform on the simplex at every locus. Non-migrants and migrants carry genotypes of their\n"
      "source population with its inbreeding; a migrant's offspring one allele from the source\n"
      "and one from the sampling population. The truth file holds the settings, the matrix, the\n"
      "allele frequencies, F and every individual's true source population and migrant time.\n"
      "Impossible settings are refused with a message on standard error and exit status 1.\n\n" +
      std::string(kExitStatusHelp));

  return [sim, options, output]() -> int {
    // -1 tells the caller that another command was given, as distinct from the exit statuses
    // below.
    if (!sim->parsed()) return -1;
    // The count tells a default from a typed value: --output simulated.txt given together with
    // --vcf keeps its name. This has to precede the simulation, which derives the other paths from
    // output.
    if (options->vcf && output->count() == 0) options->output = "simulated.vcf";
    try {
      simulateAndWrite(*options);
    } catch (const simulate::SimulationFailure& failure) {
      std::cerr << "simulate: " << failure.what() << '\n';
      return kExitFailure;
    } catch (const std::bad_alloc&) {
      // Sizes beyond the usual capacity can exhaust memory, so this is reported like any other
      // failure instead of ending the program with an uncaught exception.
      std::cerr << "simulate: not enough memory for a data set of this size\n";
      return kExitFailure;
    }
    return kExitSuccess;
  };
}

}  // namespace migrastat::cli

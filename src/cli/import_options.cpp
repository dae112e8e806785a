/*
 * Registers the genotype-format options on a CLI11 command and, for a run, has the given file
 * turned into one the program can read. One table, formats::inputFormats(), feeds both the help
 * paragraphs and the names the format option accepts. Parsing writes straight into the caller's
 * ConvertOptions; convertForRun takes them once they are filled, and changes the caller's file
 * name only when the conversion has succeeded.
 */
#include "cli/import_options.h"

#include <iostream>

#include "formats/format_error.h"
#include "formats/input_formats.h"
#include "text/written_text.h"
#include "report/output_file.h"

namespace migrastat::cli {

std::string formatsHelp() {
  std::string help =
      "Formats (auto recognises them from the content, never from the file name;\n"
      "name the format when auto takes a file for the wrong one):";
  // A row whose help is null adds no paragraph here, though formatNames still offers its name.
  for (const formats::InputFormat& row : formats::inputFormats())
    if (row.help != nullptr) help += std::string("\n") + row.help;
  return help +
         "\nNames are made usable and unique: blanks become _, an empty individual name\n"
         "becomes unnamed, a repeated name gets _2, _3, ... in file order; a notice on\n"
         "standard error says how many were renamed.";
}

std::vector<std::string> formatNames() {
  std::vector<std::string> names;
  for (const formats::InputFormat& row : formats::inputFormats()) names.emplace_back(row.name);
  return names;
}

// The callbacks below keep references to options and its structure and run during parsing, after
// this function has returned, so the object passed in has to live until then.
void addImportOptions(CLI::App& command, const std::string& formatOption, formats::ConvertOptions& options) {
  auto format = std::make_shared<std::string>("auto");
  formats::StructureLayout& layout = options.structure;
  // CLI11 applies the IsMember check before the callback, so a name outside the table does not
  // reach the dereference; sourceFormatNamed has to know each name that formatNames lists.
  // default_str only fills the help text: without the option, options.from keeps the value it came
  // with.
  command
      .add_option_function<std::string>(
          formatOption, [&options](const std::string& value) { options.from = *formats::sourceFormatNamed(value); },
          "Format of the input file (see Formats below)")
      ->default_str("auto")
      ->check(CLI::IsMember(formatNames()));
  command.add_flag_callback(
      "--no-label", [&layout] { layout.label = false; },
      "STRUCTURE: no label column (individuals are numbered 1, 2, ...)");
  command.add_flag_callback(
      "--no-popdata", [&layout] { layout.popData = false; }, "STRUCTURE: no population column (all in one population)");
  command.add_flag("--popflag", layout.popFlag, "STRUCTURE: a pop-flag column follows");
  command.add_flag("--locdata", layout.locData, "STRUCTURE: a location column follows");
  command.add_flag("--phenotype", layout.phenotype, "STRUCTURE: a phenotype column follows");
  // capture_default_str shows the value the layout holds at this moment, so a different default
  // has to be set before this function is called.
  command.add_option("--extra-columns", layout.extraColumns, "STRUCTURE: number of further columns before the alleles")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  command.add_flag("--one-row", layout.oneRow,
                   "STRUCTURE: one row per individual, the two alleles of a locus side by side");
  command.add_flag("--marker-names", layout.markerNames,
                   "STRUCTURE: the first row names the markers (a first row shorter than the\n"
                   "next is taken so without this option)");
  command.add_option("--missing", layout.missing, "STRUCTURE: the value of a missing allele")->capture_default_str();
  command
      .add_option("--pop-names", options.populationNames,
                  "Names for the populations in the order the file holds them, comma-separated\n"
                  "(not for a file in the program's own format)")
      ->delimiter(',');
  command.add_option("--pop-map", options.populationMap,
                     "VCF: the population of each sample, one sample and its population per line,\n"
                     "separated by blanks or a tab ('#' lines are skipped)");
  command
      .add_option_function<std::string>(
          "--unmapped-samples",
          [&options](const std::string& value) {
            options.unmapped = value == "drop" ? formats::UnmappedSamples::Drop : formats::UnmappedSamples::Refuse;
          },
          "VCF: samples the map does not place are refused, or left out with a notice (drop)")
      ->default_str("refuse")
      ->check(CLI::IsMember({"refuse", "drop"}));
}

std::optional<formats::RunInput> convertForRun(std::string& genotypeFileName, const std::string& reportPath,
                                               const formats::ConvertOptions& options) {
  try {
    formats::RunInput input = formats::prepareRunInput(genotypeFileName, options, reportPath, writeImportCopy);
    // Content of no format is refused, not read as if it were the program's own.
    if (!input.unrecognised().empty()) {
      std::cerr << text::writtenText(genotypeFileName + ": " + input.unrecognised()) << '\n';
      return std::nullopt;
    }
    for (const std::string& notice : input.notices())
      std::cerr << text::writtenText(genotypeFileName + ": " + notice) << '\n';
    // Switched last, because the messages above have to name the file the user gave.
    genotypeFileName = input.path();
    return input;
  } catch (const formats::FormatError& error) {
    // Only a FormatError becomes a message and nullopt; other exceptions pass on to the caller.
    std::cerr << text::writtenText(error.what()) << '\n';
    return std::nullopt;
  }
}

}  // namespace migrastat::cli

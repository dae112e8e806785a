#include "cli/import_options.h"

#include <iostream>

#include "formats/format_error.h"
#include "text/written_text.h"
#include "report/output_file.h"

namespace migrastat::cli {

const char* const kFormatsHelp =
    "Formats (auto recognises them from the content, never from the file name;\n"
    "name the format when auto takes a file for the wrong one):\n"
    "  native     the program's own: one line per individual and locus,\n"
    "             \"individual population locus allele allele\", missing as 0 0\n"
    "  genepop    a title line; locus names one per line or comma-separated;\n"
    "             each population after a Pop line; individuals\n"
    "             \"name, 0102 0303 ...\" with 2+2 or 3+3 digits per genotype\n"
    "             (a zero half makes it missing), continuing on further lines\n"
    "             if need be; the populations are named Pop1, Pop2, ... in file\n"
    "             order unless --pop-names names them\n"
    "  structure  a matrix of columns: label, popdata, [popflag] [locdata]\n"
    "             [phenotype] [extra columns], then the alleles; two rows per\n"
    "             individual unless --one-row; an optional first row of marker\n"
    "             names; the file does not record its layout, so the STRUCTURE\n"
    "             options above must match it\n"
    "  genalex    the CSV or TSV export: counts row (loci, samples, populations,\n"
    "             sizes), title row with population names, column titles with\n"
    "             locus names, then sample, population and two cells per locus;\n"
    "             0 or -1 missing\n"
    "  vcf        VCF or BCF, plain or bgzipped (.vcf, .vcf.gz, .bcf), with\n"
    "             --pop-map: one locus per record, named by its ID (CHROM:POS\n"
    "             when it is .); diploid GT calls, phased or not; allele n of\n"
    "             the record (REF 0, ALT 1, ...) gets the label n+1; ./., . and\n"
    "             half-missing calls (./1) are missing; a haploid or polyploid\n"
    "             call is refused\n"
    "Names are made usable and unique: blanks become _, an empty individual name\n"
    "becomes unnamed, a repeated name gets _2, _3, ... in file order; a notice on\n"
    "standard error says how many were renamed.";

void addImportOptions(CLI::App& command, const std::string& formatOption, formats::ConvertOptions& options) {
  auto format = std::make_shared<std::string>("auto");
  formats::StructureLayout& layout = options.structure;
  command
      .add_option_function<std::string>(
          formatOption,
          [&options](const std::string& value) { options.from = *formats::sourceFormatNamed(value); },
          "Format of the input file (see Formats below)")
      ->default_str("auto")
      ->check(CLI::IsMember({"auto", "native", "genepop", "structure", "genalex", "vcf"}));
  command.add_flag_callback("--no-label", [&layout] { layout.label = false; },
                            "STRUCTURE: no label column (individuals are numbered 1, 2, ...)");
  command.add_flag_callback("--no-popdata", [&layout] { layout.popData = false; },
                            "STRUCTURE: no population column (all in one population)");
  command.add_flag("--popflag", layout.popFlag, "STRUCTURE: a pop-flag column follows");
  command.add_flag("--locdata", layout.locData, "STRUCTURE: a location column follows");
  command.add_flag("--phenotype", layout.phenotype, "STRUCTURE: a phenotype column follows");
  command.add_option("--extra-columns", layout.extraColumns, "STRUCTURE: number of further columns before the alleles")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  command.add_flag("--one-row", layout.oneRow, "STRUCTURE: one row per individual, the two alleles of a locus side by side");
  command.add_flag("--marker-names", layout.markerNames,
                   "STRUCTURE: the first row names the markers (a first row shorter than the\n"
                   "next is taken so without this option)");
  command.add_option("--missing", layout.missing, "STRUCTURE: the value of a missing allele")->capture_default_str();
  command.add_option("--pop-names", options.populationNames,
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
    genotypeFileName = input.path();
    return input;
  } catch (const formats::FormatError& error) {
    std::cerr << text::writtenText(error.what()) << '\n';
    return std::nullopt;
  }
}

}  // namespace migrastat::cli

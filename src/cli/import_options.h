#pragma once
// The options of the field's genotype formats that convert and run share, and
// the converted copy a run reads.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "formats/convert.h"
#include "formats/genotype_files.h"

namespace migrastat::cli {

// The options both convert and run take for files in the field's formats:
// the format (formatOption, e.g. "--from"), the STRUCTURE layout and
// --pop-names, parsed into options once the command line has been read.
void addImportOptions(CLI::App& command, const std::string& formatOption, formats::ConvertOptions& options);

// For run: a genotype file in one of the field's formats is converted into a
// temporary copy, which genotypeFileName then names as long as the returned
// object lives; its notices go to standard error. A file that does not
// convert prints its message there and gives nullopt.
std::optional<formats::RunInput> convertForRun(std::string& genotypeFileName, const std::string& reportPath,
                                               const formats::ConvertOptions& options);

// The help text describing the formats, for the footers: a paragraph for
// each format of the table of the input formats.
std::string formatsHelp();
// The names --from and --format take.
std::vector<std::string> formatNames();

}  // namespace migrastat::cli

#pragma once
#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "formats/convert.h"

namespace migrastat::cli {

// The options both convert and run take for files in the field's formats:
// the format (formatOption, e.g. "--from"), the STRUCTURE layout and
// --pop-names, parsed into options once the command line has been read.
void addImportOptions(CLI::App& command, const std::string& formatOption, formats::ConvertOptions& options);

// The help text describing the formats, for the footers.
extern const char* const kFormatsHelp;

}  // namespace migrastat::cli

/*
 * Registers the subcommand that turns a foreign genotype file into the program's own format, and
 * returns the callback that does the work. The callback reads the whole input into memory, refuses
 * what holds no data or matches no format, converts it, reports notices and warnings, and only
 * then replaces the output. Refusals are thrown as FormatError and end in one handler that prints
 * them and gives the failure status, so a refused input leaves an existing output untouched.
 */
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/import_options.h"
#include "formats/convert.h"
#include "formats/format_error.h"
#include "formats/genotype_files.h"
#include "platform/system_files.h"
#include "text/written_text.h"
#include "report/output_file.h"

namespace migrastat::cli {
namespace {

// No line but blank ones and comments (%): nothing a format could read.
bool holdsNoData(const std::string& bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    // A last line without a newline ends at the size of the text, and the next start then lies
    // past it and ends the loop.
    const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    // The newline is not among the skipped characters, so a blank line stops at its own end and
    // first equals end. In "% a\n\nx 1" the first line is a comment, the second is blank, and the
    // x of the third gives false.
    const std::size_t first = bytes.find_first_not_of(" \t\r\f\v", at);
    if (first < end && bytes[first] != '%') return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

namespace {

struct ConvertArguments {
  std::string input;
  std::string output;
  formats::ConvertOptions options;
};

}  // namespace

CommandRunner addConvertCommand(CLI::App& app) {
  // CLI11 fills these fields by reference during parsing, after this function has returned. The
  // returned callback shares ownership and must be kept until then.
  auto arguments = std::make_shared<ConvertArguments>();
  CLI::App* convert = app.add_subcommand(
      "convert", "Write a GENEPOP, STRUCTURE, GenAlEx or VCF/BCF file in the program's own genotype format");
  convert->add_option("INPUT", arguments->input, "Genotype file to convert")->required();
  convert->add_option("OUTPUT", arguments->output, "File to write in the program's own format")->required();
  addImportOptions(*convert, "--from", arguments->options);
  convert->footer(formatsHelp() +
                  "\n\nOUTPUT is written only when the whole input converted, as a whole (a file beside it,\n"
                  "renamed over it). A malformed input ends with a message naming the file, the line and\n"
                  "what is wrong on standard error, and exit status 1; so does an input that matches none\n"
                  "of the formats (unless --from names one).\n\n" +
                  std::string(kExitStatusHelp));

  return [convert, arguments]() -> int {
    if (!convert->parsed()) return -1;
    try {
      const std::string bytes = formats::readFileBytes(arguments->input);
      // Tested before the formats, so that an empty file is reported as such and not as an unknown
      // format.
      if (holdsNoData(bytes))
        throw formats::FormatError(arguments->input, 0,
                                   "holds no data: it is empty or holds only blank and comment lines");
      // What matches no format would be copied as it is, as if it were in the
      // program's own.
      if (arguments->options.from == formats::SourceFormat::Auto &&
          !formats::recognisedFormat(bytes, arguments->options.structure))
        throw formats::FormatError(arguments->input, 0, formats::noFormatMatches(bytes, "convert", "--from"));
      const formats::Conversion conversion = formats::convertGenotypeText(bytes, arguments->input, arguments->options);
      // Notices and warnings come before the output is touched, so they are seen even when writing
      // it then fails.
      for (const std::string& notice : conversion.notices)
        std::cerr << text::writtenText(arguments->input + ": " + notice) << '\n';
      for (const std::string& warning : conversion.warnings)
        std::cerr << "warning: " << text::writtenText(arguments->input + ": " + warning) << '\n';
      // Writing over the input would lose the original once renamed over it.
      std::error_code ec;
      // Compares the files themselves, not their names, so another path or a link to the input is
      // caught too. An output that does not exist yet cannot be the input and passes.
      if (std::filesystem::equivalent(platform::fsPath(arguments->input), platform::fsPath(arguments->output), ec) &&
          !ec)
        throw formats::FormatError(arguments->output, 0, "is the input file; convert writes a new file");
      // Whole or not at all: the previous file stays when the new one cannot be written.
      if (const int error = replaceFileWhole(arguments->output, conversion.text))
        throw formats::FormatError(arguments->output, 0, std::string("cannot be written: ") + std::strerror(error));
      return kExitSuccess;
    } catch (const formats::FormatError& error) {
      std::cerr << text::writtenText(error.what()) << '\n';
      return kExitFailure;
    }
  };
}

}  // namespace migrastat::cli

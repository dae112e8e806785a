#pragma once
// How a usage error is worded on standard error.
#include <string>

#include <CLI/CLI.hpp>

namespace migrastat::cli {

// "OPTION: expected EXPECTED, got 'VALUE'": how every usage error about a
// value says what was wrong with it.
std::string expectedValueError(const std::string& option, const std::string& expected, const std::string& value);

// The first line of a usage error on standard error (the line pointing to
// --help follows it): a value of the wrong syntax or range names its option
// and the value expected, an unknown option the nearest one of its command;
// other errors keep the parser's own text.
std::string usageErrorText(CLI::App& app, const CLI::ParseError& error);

}  // namespace migrastat::cli

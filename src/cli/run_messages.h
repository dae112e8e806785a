#pragma once
// What run prints about its settings and failures: usage errors, warnings and
// the cause line after a failed run's message.
#include <optional>
#include <string>
#include <vector>

#include "run/run_driver.h"

namespace migrastat::cli {

// The usage error of the first settings text that does not convert
// ("--iterations: expected a whole number ..., got 'abc'"); empty when all do.
std::string settingsSyntaxError(const SettingsTexts& texts);

// Warnings about settings that cannot give estimates or are almost surely
// mistakes, one line each (without the "warning: " prefix), in option order.
// Texts that do not convert give no warning: the run refuses them.
std::vector<std::string> settingsWarnings(const SettingsTexts& texts);

// The line that follows a failed run's own message on standard error: what
// went wrong with which file or option, and what to do. Empty when there is
// nothing to add. Decided on the failure's kind and told with its facts (a
// capacity with the counts of the data the run read, never by reading the
// file again); request gives the names as the user gave them.
std::string failureCause(const RunFailureFacts& facts, const RunRequest& request);

// A failure whose cause goes first on the command line, the run's own
// message (the window's sentence) after it: the genotype file not read.
bool causeGoesFirst(const RunFailureFacts& facts);

// Why a file cannot be created at path ("the folder 'out' does not exist",
// "it is a folder", the system's text for errno...), found without creating it;
// error, when not 0, is what an attempt to create it met.
std::string whyCannotCreate(const std::string& path, int error = 0);

}  // namespace migrastat::cli

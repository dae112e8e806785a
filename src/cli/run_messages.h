#pragma once
#include <optional>
#include <string>
#include <vector>

#include "run/run_driver.h"

namespace migrastat::cli {

// Warnings about settings that cannot give estimates or are almost surely
// mistakes, one line each (without the "warning: " prefix), in option order.
// Texts that do not convert give no warning: the run refuses them.
std::vector<std::string> settingsWarnings(const SettingsTexts& texts);

// The line that follows a failed run's own message on standard error: what
// went wrong with which file or option, and what to do. Empty when there is
// nothing to add. A capacity the run's data exceeded is explained with the
// counts of those data (RunHost::capacityExceeded), never by reading the
// file again.
std::string failureCause(const std::string& message, const RunRequest& request,
                         const std::optional<CapacityExcess>& excess = std::nullopt);

// Why a file cannot be created at path ("the folder 'out' does not exist",
// "it is a folder", the system's text for errno...), found without creating it.
std::string whyCannotCreate(const std::string& path);

}  // namespace migrastat::cli

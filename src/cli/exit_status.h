#pragma once

namespace migrastat::cli {

// The exit statuses of every subcommand.
enum ExitStatus : int {
  kExitSuccess = 0,  // the command did what it was asked
  kExitFailure = 1,  // a run or a command that failed: bad data, an unwritable file
  kExitUsage = 2,    // an unknown option, a value of the wrong syntax, a refused --strict warning
  kExitStopped = 3,  // stopped by SIGINT, SIGTERM or SIGHUP before it finished
  kExitCheckpointed = 4,  // stopped by a signal after writing a checkpoint: `resume` goes on from it
};

}  // namespace migrastat::cli

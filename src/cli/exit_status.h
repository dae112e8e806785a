#pragma once
// The exit statuses every subcommand shares, and their help text.

namespace migrastat::cli {

// The exit statuses of every subcommand.
enum ExitStatus : int {
  kExitSuccess = 0,       // the command did what it was asked
  kExitFailure = 1,       // a run or a command that failed: bad data, an unwritable file
  kExitUsage = 2,         // an unknown option, a value of the wrong syntax, a refused --strict warning
  kExitStopped = 3,       // stopped by SIGINT, SIGTERM or SIGHUP before it finished
  kExitCheckpointed = 4,  // stopped (a signal, --stop-after) after writing a checkpoint: `resume` goes on from it
};

// The table above as the help texts and docs/command-line.md give it.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 success; 1 a run or command that failed (bad data, an unwritable file);\n"
    "2 a usage error (unknown option, wrong value syntax, a warning refused by --strict);\n"
    "3 stopped by a signal (SIGINT, SIGTERM, SIGHUP) before it finished; 4 stopped (by a signal\n"
    "or --stop-after) after writing a checkpoint, from which resume goes on.";

}  // namespace migrastat::cli

#pragma once
// The signals that stop the runs of the command line.

namespace migrastat::cli {

// SIGINT, SIGTERM and SIGHUP ask the runs of this process to stop: the
// handler sets one flag, which the command line's hosts offer to the run
// as stopRequested before every iteration. A stopped run leaves its report
// as it was and the command exits with kExitStopped. The handler is reset by
// its first signal, so a second one ends the program at once (as when it
// waits on a FIFO that never delivers). On Windows, Ctrl-C, Ctrl-Break and
// the closing of the console window do the same.
void catchStopSignals();

// Whether one of the signals arrived.
bool stopSignalled();

}  // namespace migrastat::cli

#include "cli/stop_signal.h"

#include <signal.h>

#include <csignal>
#include <initializer_list>

namespace migrastat::cli {
namespace {

// The one mutable global of the program: a signal handler can reach nothing
// else. Set by the handler, only read elsewhere.
volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

}  // namespace

void catchStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool stopSignalled() { return stopSignal != 0; }

}  // namespace migrastat::cli

#include "cli/stop_signal.h"

#ifdef _WIN32
#include <windows.h>

#include <atomic>
#else
#include <signal.h>

#include <csignal>
#include <initializer_list>
#endif

namespace migrastat::cli {
namespace {

#ifdef _WIN32
// The one mutable global of the program: a console control handler can
// reach nothing else. Set by the handler (on a thread of its own), only read
// elsewhere.
std::atomic<int> stopSignal{0};

// Less than the five seconds Windows gives a closing console's handlers.
constexpr DWORD kCloseGraceMilliseconds = 4500;

// Ctrl-C, Ctrl-Break and the console's closing stop the runs as SIGINT does;
// a second one, like a second signal, ends the program at once (the
// system's own handler).
BOOL WINAPI onConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  if (stopSignal.exchange(1) != 0) return FALSE;
  // A closing console ends the process once the handler returns: it waits
  // here, for the few seconds the system allows, while the run stops and
  // writes its checkpoint, and the program's exit ends it.
  if (event == CTRL_CLOSE_EVENT) Sleep(kCloseGraceMilliseconds);
  return TRUE;
}

}  // namespace

void catchStopSignals() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }
#else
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
#endif

bool stopSignalled() { return stopSignal != 0; }

}  // namespace migrastat::cli

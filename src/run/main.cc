#include <signal.h>
#include <unistd.h>

#include "run/check_run.h"
#include "state/run_state.h"

namespace {

/// Ctrl-C ends the run at once, quietly, with the status a user's scripts
/// can tell apart from every I/O failure.
void OnInterrupt(int) { _exit(255); }

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  SetHandler(SIGINT, OnInterrupt);
  // A reader that goes away (`topicvet x | head`) is an I/O failure like any
  // other: reported, with its number as the status, not a silent death.
  SetHandler(SIGPIPE, SIG_IGN);

  topicvet::RunState rs;
  return topicvet::RunProgram(
      rs, {argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
}

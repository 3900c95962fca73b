#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "io/interrupt.h"
#include "run/check_run.h"
#include "state/run_state.h"

namespace {

/// Ctrl-C, SIGTERM and SIGHUP ask the run to stop at the next line, so that
/// it can leave the files as they should be; a second Ctrl-C ends it at
/// once.
void OnStopSignal(int signal_number) {
  topicvet::RequestInterrupt(signal_number);
}

void SetHandler(int signal_number, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

/// A signal that the parent had ignored stays ignored: a background job of
/// a script must not stop on the terminal's Ctrl-C.
void HandleUnlessIgnored(int signal_number) {
  // One call sets the handler and tells the old one, which is put back when
  // it was SIG_IGN.
  struct sigaction action = {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  struct sigaction old = {};
  if (sigaction(signal_number, &action, &old) == 0 &&
      old.sa_handler == SIG_IGN) {
    sigaction(signal_number, &old, nullptr);
  }
}

/// A standard descriptor that the parent closed would be taken by the first
/// file opened, and the messages would land in it: give each closed one
/// /dev/null first.
void OpenClosedStandardDescriptors() {
  // One poll(2) tells which of the three are closed.
  pollfd fds[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  bool polled = poll(fds, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    bool closed = polled ? (fds[fd].revents & POLLNVAL) != 0
                         : fcntl(fd, F_GETFD) < 0 && errno == EBADF;
    if (!closed) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) close(null_fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  OpenClosedStandardDescriptors();
  HandleUnlessIgnored(SIGINT);
  HandleUnlessIgnored(SIGTERM);
  HandleUnlessIgnored(SIGHUP);
  // A reader that goes away (`topicvet x | head`) and a file size limit
  // (`ulimit -f`) are I/O failures like any other: reported, with their
  // number as the status, not a silent death.
  SetHandler(SIGPIPE, SIG_IGN);
  SetHandler(SIGXFSZ, SIG_IGN);

  topicvet::RunState rs;
  try {
    return topicvet::RunProgram(
        rs, {argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
  } catch (const std::bad_alloc&) {
    return topicvet::FinishOutOfMemory(rs);
  }
}

#include "io/interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace topicvet {
namespace {

volatile sig_atomic_t pending_signal = 0;
const char* volatile temporary_file = nullptr;

}  // namespace

int InterruptSignal() { return pending_signal; }

void RequestInterrupt(int signal_number) {
  if (pending_signal != 0) {
    // The user insists: end now, leaving no half-written file behind.
    const char* path = temporary_file;
    if (path != nullptr) unlink(path);
    _exit(255);
  }
  pending_signal = signal_number;
}

void NoteTemporaryFile(const char* path) { temporary_file = path; }

StopSignalsHeld::StopSignalsHeld() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGHUP);
  sigprocmask(SIG_BLOCK, &stop, &old_);
}

StopSignalsHeld::~StopSignalsHeld() {
  sigprocmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace topicvet

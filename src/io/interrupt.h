#ifndef TOPICVET_IO_INTERRUPT_H_
#define TOPICVET_IO_INTERRUPT_H_

#include "io/system.h"

namespace topicvet {

// A request to stop, from a signal. Signals reach the whole process, so this
// is the one piece of process-wide state: a signal handler can reach nothing
// else.

/// Which signal asked the run to stop; 0 when none has.
int InterruptSignal();

/// Notes that `signal_number` asks the run to stop. Safe in a signal
/// handler. A second request while one is pending removes the file named by
/// NoteTemporaryFile and ends the process at once with status 255.
void RequestInterrupt(int signal_number);

/// Holds back the requests to stop (the signals SIGINT, SIGTERM and
/// SIGHUP; Windows' Ctrl-C and Ctrl-Break) while it lives: one that comes
/// meanwhile is handled once it ends, so that the step it guards is made
/// whole or not at all. Made by the system's file of the system layer.
class StopSignalsHeld {
 public:
  StopSignalsHeld();
  ~StopSignalsHeld();
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

 private:
  alignas(8) unsigned char old_[kSysSignalMaskBytes];
};

/// Blocks every signal on the calling thread while it lives, so that a
/// thread started meanwhile takes none of them (it inherits the mask): they
/// reach the thread that acts on them. Windows' requests to stop come on a
/// thread of their own, so there it does nothing.
class AllSignalsBlocked {
 public:
  AllSignalsBlocked();
  ~AllSignalsBlocked();
  AllSignalsBlocked(const AllSignalsBlocked&) = delete;
  AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

 private:
  alignas(8) unsigned char old_[kSysSignalMaskBytes];
};

/// Names a file that a second request must remove before the process ends;
/// null for none. The name must stay valid while it is noted.
void NoteTemporaryFile(const char* path);

}  // namespace topicvet

#endif  // TOPICVET_IO_INTERRUPT_H_

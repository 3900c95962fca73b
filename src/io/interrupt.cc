#include "io/interrupt.h"

#include <atomic>

#include "io/system.h"

namespace topicvet {
namespace {

// Atomics that need no lock, so that a handler may touch them, and the
// helper threads of a run read them while the handler writes.
std::atomic<int> pending_signal{0};
std::atomic<const char*> temporary_file{nullptr};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<const char*>::is_always_lock_free);

}  // namespace

int InterruptSignal() { return pending_signal.load(std::memory_order_relaxed); }

void RequestInterrupt(int signal_number) {
  if (pending_signal.load() != 0) {
    // The user insists: end now, leaving no half-written file behind.
    const char* path = temporary_file.load();
    if (path != nullptr) SysRemove(path);
    SysExitNow(255);
  }
  pending_signal.store(signal_number);
}

void NoteTemporaryFile(const char* path) { temporary_file.store(path); }

}  // namespace topicvet

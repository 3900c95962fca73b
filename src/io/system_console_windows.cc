// The Windows system layer's stop requests: Ctrl-C and Ctrl-Break from the
// console, and the stop event by which a parent asks, each taken as a
// signal that asks the run to stop.

#include <windows.h>

#include <atomic>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include "io/interrupt.h"
#include "io/system.h"
#include "io/system_windows_internal.h"

namespace topicvet {
namespace win {

/// The name of the event by which a parent asks the process `id` to stop:
/// a process with no console of its own, or another console than its
/// parent's, gets no Ctrl-Break, and this reaches it all the same.
std::wstring StopEventName(DWORD id) {
  return L"Local\\topicvet-stop-" + std::to_wstring(id);
}

std::atomic<DWORD> stopping_thread_id{0};
std::atomic<bool> in_blocking_call{false};

}  // namespace win

namespace {

using win::in_blocking_call;
using win::StopEventName;
using win::stopping_thread_id;

// Stop requests arrive on a thread of the system's own; while a step holds
// them, that thread waits.
std::atomic<void (*)(int)> stop_handler{nullptr};
std::atomic<int> holds{0};

// A stop request takes effect on the thread that asked for them, which may
// be blocked for good in a read or a write of a pipe or a device. There a
// signal would interrupt the call; here the request cancels it.
HANDLE stopping_thread = nullptr;

/// After the request to stop `signal_number` that `handler` took: cancels
/// the stopping thread's blocking call until it has left it. A call that
/// cannot be cancelled (Wine cancels none of a host's pipes) still holds it
/// after half a second: the request is then made again, as a user who
/// insists would, which ends a run at once with its files as they should
/// be.
void CancelBlockingCall(void (*handler)(int), int signal_number) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  for (int i = 0; i < 100 && in_blocking_call.load(); ++i) {
    CancelSynchronousIo(stopping_thread);
    Sleep(5);
  }
  if (in_blocking_call.load()) handler(signal_number);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  void (*handler)(int) = stop_handler.load();
  if (handler == nullptr) return FALSE;
  while (holds.load() > 0) Sleep(1);
  handler(SIGINT);
  CancelBlockingCall(handler, SIGINT);
  return TRUE;
}

}  // namespace

void SysIgnoreWriteSignals() {
  // A reader that goes away is a failed write on Windows already, and there
  // is no signal for a size limit.
}

namespace {

void WaitForStopEvent(HANDLE event) {
  if (WaitForSingleObject(event, INFINITE) != WAIT_OBJECT_0) return;
  void (*handler)(int) = stop_handler.load();
  if (handler == nullptr) return;
  while (holds.load() > 0) Sleep(1);
  handler(SIGTERM);
  CancelBlockingCall(handler, SIGTERM);
}

}  // namespace

void SysHandleStopRequests(void (*on_stop)(int)) {
  // A process started with Ctrl-C turned off (a job of its own) receives
  // no Ctrl-C events, so it stays off, as an ignored signal stays ignored.
  stop_handler.store(on_stop);
  if (stopping_thread == nullptr &&
      DuplicateHandle(GetCurrentProcess(), GetCurrentThread(),
                      GetCurrentProcess(), &stopping_thread, 0, FALSE,
                      DUPLICATE_SAME_ACCESS)) {
    stopping_thread_id.store(GetCurrentThreadId());
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  static std::atomic<bool> waiting{false};
  if (waiting.exchange(true)) return;
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE,
                              StopEventName(GetCurrentProcessId()).c_str());
  if (event == nullptr) return;
  try {
    std::thread(WaitForStopEvent, event).detach();
  } catch (const std::system_error&) {
    CloseHandle(event);
  }
}

void SysEndAsSignalled(int signal_number) { static_cast<void>(signal_number); }

void SysExitNow(int status) { _exit(status); }
AllSignalsBlocked::AllSignalsBlocked() : old_{} {}

AllSignalsBlocked::~AllSignalsBlocked() = default;

StopSignalsHeld::StopSignalsHeld() : old_{} { holds.fetch_add(1); }

StopSignalsHeld::~StopSignalsHeld() { holds.fetch_sub(1); }
}  // namespace topicvet

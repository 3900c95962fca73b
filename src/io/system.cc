// The parts of the system layer that are the same on every system, made of
// the calls that each system's file makes.

#include "io/system.h"

#include <chrono>
#include <thread>

namespace topicvet {

void SysStopChildren(std::vector<SysChild>& children, int wait_ms) {
  // Asked first, so that each can leave its files as they should be; one
  // that has not ended in time is ended, so that no caller hangs on it.
  for (const SysChild& child : children) SysAskChildToStop(child);
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (SysChild& child : children) {
    while (SysChildRunning(child)) {
      if (std::chrono::steady_clock::now() >= deadline) {
        SysKillChild(child);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
}

}  // namespace topicvet

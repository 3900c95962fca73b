#include <new>
#include <string>
#include <vector>

#include "io/interrupt.h"
#include "io/system.h"
#include "run/check_run.h"
#include "state/run_state.h"

namespace {

/// Ctrl-C, SIGTERM and SIGHUP ask the run to stop at the next line, so that
/// it can leave the files as they should be; a second Ctrl-C ends it at
/// once.
void OnStopSignal(int signal_number) {
  topicvet::RequestInterrupt(signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  topicvet::SysPrepareProcess();
  topicvet::SysHandleStopRequests(OnStopSignal);

  topicvet::RunState rs;
  try {
    std::vector<std::string> words = topicvet::SysArguments(argc, argv);
    std::vector<const char*> args;
    args.reserve(words.size());
    for (const std::string& word : words) args.push_back(word.c_str());
    return topicvet::RunProgram(rs, args);
  } catch (const std::bad_alloc&) {
    return topicvet::FinishOutOfMemory(rs);
  }
}

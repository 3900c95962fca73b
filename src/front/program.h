#ifndef TOPICVET_FRONT_PROGRAM_H_
#define TOPICVET_FRONT_PROGRAM_H_

#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "io/io.h"
#include "io/system.h"

namespace topicvet {

/// Runs `body` as a companion's main: standard descriptors that are open
/// and binary (see SysPrepareProcess), a reader that goes away and a file
/// size limit are failures to report, with status 2, rather than a silent
/// death by the signal; and memory that runs out ends the run with the
/// runtime-error line that topicvet writes, and status 2, as does a thread
/// that the system will not make.
template <typename Body>
int RunCompanion(std::string_view program, Body body) {
  SysPrepareProcess();
  SysIgnoreWriteSignals();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    // Built without allocating, as far as it can be.
    static constexpr std::string_view kLine =
        ": Runtime error 012 at allocate memory (Cannot allocate memory).\n";
    Io io;
    static_cast<void>(
        SysWriteAll(io, STDERR_FILENO, program.data(), program.size()));
    static_cast<void>(
        SysWriteAll(io, STDERR_FILENO, kLine.data(), kLine.size()));
    return 2;
  } catch (const std::system_error& e) {
    // A thread the system would not make, the one such failure that
    // reaches here: reported as any other failed call is.
    int code = e.code().value();
    std::string line =
        std::string(program) + ": Runtime error " + std::to_string(code / 100) +
        std::to_string(code / 10 % 10) + std::to_string(code % 10) +
        " at start a thread (" + std::strerror(code) + ").\n";
    Io io;
    static_cast<void>(SysWriteAll(io, STDERR_FILENO, line.data(), line.size()));
    return 2;
  }
}

}  // namespace topicvet

#endif  // TOPICVET_FRONT_PROGRAM_H_

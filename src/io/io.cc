/*
 * Keeps a run's first I/O failure; later calls leave the record untouched, so errors that follow
 * from it cannot hide it.
 */
#include "io/io.h"

#include <cerrno>
#include <cstring>

#include "io/system.h"

namespace topicvet {

void RecordFailure(Io& io, int error, std::string_view operation,
                   std::string_view file, bool on_standard_output,
                   std::string_view reason) {
  if (io.failure.failed) return;
  // Done before the text is looked up, so that code and words agree.
  if (error == 0) error = EIO;
  io.failure.failed = true;
  io.failure.error = error;
  io.failure.operation = operation;
  io.failure.file = file;
  io.failure.reason = reason.empty() ? SysErrorText(error) : reason;
  io.failure.on_standard_output = on_standard_output;
}

}  // namespace topicvet

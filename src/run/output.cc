/*
 * Gathers output lines in a buffer for each stream and sends them on to a descriptor or a string
 * when the buffer fills or is flushed. A line enters through PutLine or is built in place, and
 * Append, Drain and Emit carry it out. The first failure stays in the shared Io, after which
 * PutLine, FlushStream and CloseStream write nothing more, so a caller may write many lines and
 * look for a failure once at the end. PutLineRaw goes past that record.
 */
#include "run/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace topicvet {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

/// Writes all of [data, data + n) to `fd`; 0 on success, else the errno.
int WriteAll(int fd, const char* data, std::size_t n) {
  // A write may take fewer bytes than asked: of 10 bytes it may take 4, and the next turn sends
  // the other 6 from data + 4. A signal that interrupts before anything is written just means
  // another try.
  while (n > 0) {
    ssize_t done = write(fd, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
  return 0;
}

void FailWrite(Io& io, const OutStream& s, int error) {
  RecordFailure(io, error, "write", s.name, s.is_standard_output);
}

/// Sends [data, data + n) to the file itself, past the buffer.
bool Emit(Io& io, OutStream& s, const char* data, std::size_t n) {
  // The fault comes before the choice of target, so a run in memory can meet the same write
  // failures as one on files.
  if (InjectFault(io)) {
    FailWrite(io, s, io.faults.error);
    return false;
  }
  if (s.memory != nullptr) {
    s.memory->append(data, n);
    return true;
  }
  int error = WriteAll(s.fd, data, n);
  if (error != 0) {
    FailWrite(io, s, error);
    return false;
  }
  return true;
}

bool Drain(Io& io, OutStream& s) {
  if (s.used == 0) return true;
  std::size_t n = s.used;
  // Emptied before sending, so that bytes whose write failed are not sent a second time by a later
  // flush or by PutLineRaw.
  s.used = 0;
  return Emit(io, s, s.buffer.get(), n);
}

void Append(Io& io, OutStream& s, std::string_view part) {
  // With 4096 bytes of capacity and 4090 used, a part of 10 does not fit the 6 left: the 4090 go
  // out and the part starts the buffer anew. A part larger than the whole buffer goes straight
  // out, which keeps the order because the buffer has just been emptied.
  if (part.size() > s.capacity - s.used) {
    if (!Drain(io, s)) return;
    if (part.size() > s.capacity) {
      Emit(io, s, part.data(), part.size());
      return;
    }
  }
  std::memcpy(s.buffer.get() + s.used, part.data(), part.size());
  s.used += part.size();
}

}  // namespace

void FailInjectedWrite(Io& io, const OutStream& s) {
  FailWrite(io, s, io.faults.error);
}

void RecordFailure(Io& io, int error, std::string_view operation,
                   std::string_view file, bool on_standard_output,
                   std::string_view reason) {
  if (io.failure.failed) return;
  // Callers pass errno values, and a recorded failure must not carry 0, which means success.
  if (error == 0) error = EIO;
  io.failure.failed = true;
  io.failure.error = error;
  io.failure.operation = operation;
  io.failure.file = file;
  // The text is copied into the record here, since a later strerror call may overwrite its
  // storage.
  io.failure.reason = reason.empty() ? std::strerror(error) : reason;
  io.failure.on_standard_output = on_standard_output;
}

// Flush or close a stream before attaching it again: what it had buffered is dropped here, and an
// earlier descriptor is not closed.
void AttachStream(OutStream& s, int fd, std::string_view name,
                  std::size_t buffer_size) {
  s.fd = fd;
  s.memory = nullptr;
  s.name = name;
  // Left unset, so that a small run touches only the memory it needs.
  s.buffer.reset(new char[buffer_size + kOutSlack]);
  s.capacity = buffer_size;
  s.used = 0;
}

void AttachMemory(OutStream& s, std::string* memory, std::string_view name) {
  AttachStream(s, -1, name, kMemoryBufferSize);
  // Set after AttachStream, which clears it. The stream does not own the string, so the string
  // must outlive the last write.
  s.memory = memory;
}

bool CreateStream(Io& io, OutStream& s, const char* path) {
  if (io.failure.failed) return false;
  // Checked before open, so that an injected failure leaves an existing file as it was, not
  // truncated.
  if (InjectFault(io)) {
    RecordFailure(io, io.faults.error, "create", path, false);
    return false;
  }
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    RecordFailure(io, errno, "create", path, false);
    return false;
  }
  AttachStream(s, fd, path);
  return true;
}

void PutLine(Io& io, OutStream& s, std::span<const std::string_view> parts) {
  if (io.failure.failed) return;
  if (InjectFault(io)) {
    FailInjectedWrite(io, s);
    return;
  }
  AppendLine(io, s, parts);
}

void AppendLine(Io& io, OutStream& s, std::span<const std::string_view> parts) {
  std::size_t total = kLineEnd.size();
  for (std::string_view part : parts) total += part.size();
  // The total includes CR LF, so a line that passes this test goes in whole. Otherwise its parts
  // go in one by one and the line may be split between two writes.
  if (total <= s.capacity - s.used) {
    char* out = s.buffer.get() + s.used;
    for (std::string_view part : parts) {
      std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    out[0] = '\r';
    out[1] = '\n';
    s.used += total;
    return;
  }
  for (std::string_view part : parts) {
    Append(io, s, part);
    // Stops at the first lost part, so that the rest of the line is not buffered without its
    // beginning.
    if (io.failure.failed) return;
  }
  Append(io, s, kLineEnd);
}

void AppendLines(Io& io, OutStream& s, std::string_view lines) {
  Append(io, s, lines);
}

char* ReserveLineSlow(Io& io, OutStream& s, std::size_t n) {
  // After a successful Drain nothing is used, so this compares the line with the whole capacity.
  if (!Drain(io, s) || n + kLineEnd.size() > s.capacity - s.used) {
    return nullptr;
  }
  return s.buffer.get() + s.used;
}

bool FlushStream(Io& io, OutStream& s) {
  if (io.failure.failed) return false;
  return Drain(io, s);
}

bool CloseStream(Io& io, OutStream& s) {
  if (!FlushStream(io, s)) return false;
  if (InjectFault(io)) {
    RecordFailure(io, io.faults.error, "close", s.name, s.is_standard_output);
    return false;
  }
  if (s.memory != nullptr || s.fd < 0) return true;
  int fd = s.fd;
  // Forgotten before close, so that a second CloseStream cannot close a descriptor number that may
  // since belong to another file. For the same reason an interrupted close is not tried again.
  s.fd = -1;
  if (close(fd) != 0 && errno != EINTR) {
    RecordFailure(io, errno, "close", s.name, s.is_standard_output);
    return false;
  }
  return true;
}

bool PutLineRaw(OutStream& s, std::string_view text) {
  // What was buffered before the failure comes first, in its order.
  std::string line;
  if (s.used > 0) line.assign(s.buffer.get(), s.used);
  // Taken over into `line`, so that no later call sends these bytes again.
  s.used = 0;
  line += text;
  line += kLineEnd;
  if (s.memory != nullptr) {
    s.memory->append(line);
    return true;
  }
  if (s.fd < 0) return false;
  return WriteAll(s.fd, line.data(), line.size()) == 0;
}

}  // namespace topicvet

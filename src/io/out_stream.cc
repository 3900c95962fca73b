/*
 * Collects output in a stream's page buffer and passes it on when the next piece does not fit, or
 * on a flush or close. Drain hands a full buffer to the pipeline when one is attached, and
 * otherwise Emit sends it to the descriptor, the string or nowhere. A failure goes into the shared
 * Io, which stops later appends and flushes. The raw functions at the end ignore that record, so
 * the failure itself can still be reported after the lines buffered before it.
 */
#include "io/out_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/pipeline.h"
#include "io/system.h"

namespace topicvet {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

void FailWrite(Io& io, const OutStream& s, int error) {
  RecordFailure(io, error, "write", s.name, s.is_standard_output);
}

/// Sends [data, data + n) to the file itself, past the buffer.
bool Emit(Io& io, OutStream& s, const char* data, std::size_t n) {
  if (s.discard) return true;
  if (s.memory != nullptr) {
    if (PlannedFailure(io)) {
      FailWrite(io, s, errno);
      return false;
    }
    s.memory->append(data, n);
    return true;
  }
  int error = SysWriteAll(io, s.fd, data, n);
  if (error != 0) {
    FailWrite(io, s, error);
    return false;
  }
  return true;
}

bool Drain(Io& io, OutStream& s) {
  if (s.used == 0) return true;
  std::size_t n = s.used;
  // Cleared before the hand-over, because Pipeline::Write swaps the buffer and, when a signal
  // stops it, sets `used` back to `n`; clearing afterwards would lose those bytes.
  s.used = 0;
  if (s.behind != nullptr) return s.behind->Write(io, s, n);
  return Emit(io, s, s.buffer.get(), n);
}

}  // namespace

void Append(Io& io, OutStream& s, std::string_view part) {
  // The rest of a line whose start failed is not written.
  if (io.failure.failed) return;
  if (part.size() > s.capacity - s.used) {
    if (!Drain(io, s)) return;
    if (part.size() > s.capacity) {
      // Made here, once every write before it is made: the part is the
      // caller's, and lives only until this returns.
      if (s.behind != nullptr && !s.behind->WaitIdle(io)) return;
      Emit(io, s, part.data(), part.size());
      return;
    }
  }
  // A part of exactly `capacity` bytes still lands here: with 4096 of capacity and 4000 used, it
  // exceeds the 96 left, the buffer drains, and the part then fills it whole.
  std::memcpy(s.buffer.get() + s.used, part.data(), part.size());
  s.used += part.size();
}

void AttachStream(OutStream& s, int fd, std::string_view name,
                  std::size_t buffer_size, char* buffer) {
  s.fd = fd;
  s.memory = nullptr;
  s.discard = false;
  s.name = name;
  // Left unset, so that a small run touches only the memory it needs.
  s.buffer = buffer != nullptr ? PageSlice(buffer)
                               : AllocatePages(buffer_size + kOutSlack);
  s.capacity = buffer_size;
  s.used = 0;
}

void AttachDiscard(OutStream& s, std::string_view name) {
  AttachStream(s, -1, name, kMemoryBufferSize);
  // Set after AttachStream, which clears it.
  s.discard = true;
}

void AttachMemory(OutStream& s, std::string* memory, std::string_view name,
                  std::size_t buffer_size) {
  AttachStream(s, -1, name, buffer_size);
  s.memory = memory;
  s.discard = false;
}

void AppendLine(Io& io, OutStream& s, std::span<const std::string_view> parts) {
  std::size_t total = kLineEnd.size();
  for (std::string_view part : parts) total += part.size();
  // A line that fits goes in whole. Otherwise Append takes it piece by piece: with 6 bytes left, a
  // 10-byte part drains the buffer first and the CR LF then follows it in the emptied one.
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
  for (std::string_view part : parts) Append(io, s, part);
  Append(io, s, kLineEnd);
}

char* ReserveLineSlow(Io& io, OutStream& s, std::size_t n) {
  if (!Drain(io, s) || n + kLineEnd.size() > s.capacity - s.used) {
    return nullptr;
  }
  // Read again after Drain, since the pipeline may have given the stream another buffer.
  return s.buffer.get() + s.used;
}

bool FlushStream(Io& io, OutStream& s) {
  if (io.failure.failed) return false;
  return Drain(io, s);
}

bool CloseStream(Io& io, OutStream& s) {
  if (!FlushStream(io, s)) return false;
  // The writer thread may still be using the descriptor, so its queue must be empty before the
  // close.
  if (s.behind != nullptr && !s.behind->WaitIdle(io)) return false;
  if (s.discard) return true;
  if (s.memory != nullptr) {
    if (PlannedFailure(io)) {
      RecordFailure(io, errno, "close", s.name, s.is_standard_output);
      return false;
    }
    return true;
  }
  if (s.fd < 0) return true;
  int fd = s.fd;
  // Forgotten before the close, so a second CloseStream cannot close a reused descriptor number.
  s.fd = -1;
  if (SysClose(io, fd) != 0) {
    RecordFailure(io, errno, "close", s.name, s.is_standard_output);
    return false;
  }
  return true;
}

bool PutLineRaw(OutStream& s, std::string_view text) {
  // What was buffered before the failure comes first, in its order.
  std::string line(text);
  line += kLineEnd;
  if (s.memory != nullptr) {
    DrainRaw(s);
    s.memory->append(line);
    return true;
  }
  return PutLineUnallocated(s, line.data(), line.size());
}

bool DrainRaw(OutStream& s) {
  std::size_t n = s.used;
  s.used = 0;
  if (n == 0) return true;
  if (s.memory != nullptr) {
    s.memory->append(s.buffer.get(), n);
    return true;
  }
  if (s.fd < 0) return false;
  // A fresh Io carries neither the run's failure nor its planned faults.
  Io unplanned;
  return SysWriteAll(unplanned, s.fd, s.buffer.get(), n) == 0;
}

bool PutLineUnallocated(OutStream& s, const char* line, std::size_t n) {
  if (!DrainRaw(s)) return false;
  if (s.memory != nullptr) return false;
  if (s.fd < 0) return false;
  Io unplanned;
  return SysWriteAll(unplanned, s.fd, line, n) == 0;
}

}  // namespace topicvet

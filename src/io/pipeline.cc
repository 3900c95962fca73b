#include "io/pipeline.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "io/byte_masks.h"
#include "io/interrupt.h"
#include "io/system.h"

namespace topicvet {
namespace {

/// How long the checking thread waits between looks at a request to stop:
/// a signal does not end a wait on a condition variable.
constexpr std::chrono::milliseconds kStopLook{10};

/// Each helper's stack: its loops call little, and a limit on the address
/// space should not be spent on stacks they never touch.
constexpr std::size_t kHelperStackBytes = std::size_t{256} * 1024;

/// Starts `body` on a thread that blocks every signal, so that they reach
/// the checking thread, which alone acts on them.
/// `name` tells the helpers apart where a profiler shows each thread's time.
template <void (Pipeline::*Body)()>
void StartBlockingSignals(SysThread& thread, Pipeline* pipeline,
                          const char* name) {
  AllSignalsBlocked blocked;
  int error = SysStartThread(
      thread, [](void* p) { (static_cast<Pipeline*>(p)->*Body)(); }, pipeline,
      kHelperStackBytes, name);
  if (error != 0) {
    throw std::system_error(error, std::generic_category(),
                            "start a helper thread");
  }
}

}  // namespace

Pipeline::Pipeline(LineReader& input, OutStream& listing,
                   OutStream& standard_output, const PipelineShape& shape)
    : block_size_(shape.block_size != 0 ? shape.block_size : input.block_size),
      block_count_(std::max<std::size_t>(shape.blocks, 1)),
      input_memory_(input.memory),
      input_memory_pos_(input.memory_pos),
      listing_(&listing),
      standard_output_(&standard_output),
      input_fd_(input.fd),
      listing_writeback_(shape.listing_writeback) {
  const std::size_t block_bytes = WholePages(block_size_ + kMaskSlack);
  const std::size_t capacity =
      std::max(listing.capacity, standard_output.capacity);
  const std::size_t buffer_bytes = WholePages(capacity + kOutSlack);
  const std::size_t spares = std::max<std::size_t>(shape.spare_buffers, 1);
  storage_ = AllocatePages(block_count_ * block_bytes + spares * buffer_bytes);
  char* at = storage_.get();
  const std::size_t words = MaskWords(block_size_);
  masks_.reset(new std::uint64_t[2 * words * block_count_]);
  slots_.resize(block_count_);
  for (std::size_t i = 0; i < block_count_; ++i, at += block_bytes) {
    slots_[i].bytes = at;
    slots_[i].cr_bits = masks_.get() + 2 * words * i;
    slots_[i].tilde_bits = slots_[i].cr_bits + words;
  }
  for (std::size_t i = 0; i < spares; ++i, at += buffer_bytes) {
    free_buffers_.push_back(at);
  }
  // Every write job holds a buffer and every release a block, so the queue
  // never holds more than these.
  jobs_.resize(spares + 2 + block_count_);
  writer_batch_ = (spares + 1) / 2;
  // Made before any helper runs, so that nothing past this point can fail
  // with a thread started.
  owned_buffers_.reserve(2);
  // The writer first: it takes nothing from the input, so that a reader that
  // cannot be made leaves the input where it stands for the run on one
  // thread, which then reads it from its first byte.
  StartBlockingSignals<&Pipeline::WriteLoop>(writer_, this, "topicvet-write");
  try {
    StartBlockingSignals<&Pipeline::ReadLoop>(reader_, this, "topicvet-read");
  } catch (...) {
    Stop();
    throw;
  }
  input.block_size = block_size_;
  // The streams' own buffers join the pool; one the stream owned is kept
  // alive here, since any stream may get it back.
  for (OutStream* s : {listing_, standard_output_}) {
    owned_buffers_.push_back(std::move(s->buffer));
    s->buffer = PageSlice(owned_buffers_.back().get());
    s->behind = this;
  }
}

Pipeline::~Pipeline() { Stop(); }

bool Pipeline::WaitMain(std::unique_lock<std::mutex>& lock, auto ready) {
  while (!ready()) {
    if (InterruptSignal() != 0) return false;
    // What this thread waits for may hang on work a helper holds back to
    // take in a batch: let it go now.
    if (writer_waiting_ && job_count_ > 0) writer_cv_.notify_one();
    if (reader_waiting_ && released_ + block_count_ > reader_block_) {
      reader_cv_.notify_one();
    }
    main_waiting_ = true;
    main_cv_.wait_for(lock, kStopLook);
    main_waiting_ = false;
  }
  return true;
}

void Pipeline::ReadLoop() {
  // The reader's own record: the faults of a test are the checking
  // thread's to ask, at the point where the read stands in a run's order.
  Io own;
  for (std::uint64_t k = 0;; ++k) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!stop_reading_ && k >= released_ + block_count_) {
      // Woken once half the ring is free, so that each wake-up reads
      // several blocks.
      reader_block_ = k;
      reader_wake_at_ = k + 1 - block_count_ + (block_count_ - 1) / 2;
      reader_waiting_ = true;
      reader_cv_.wait(
          lock, [&] { return stop_reading_ || k < released_ + block_count_; });
      reader_waiting_ = false;
    }
    if (stop_reading_) break;
    Block& slot = slots_[k % block_count_];
    char* block = slot.bytes;
    lock.unlock();
    std::size_t size = 0;
    int error = 0;
    if (input_fd_ < 0) {
      size = std::min(input_memory_.size() - input_memory_pos_, block_size_);
      if (size > 0) {
        std::memcpy(block, input_memory_.data() + input_memory_pos_, size);
      }
      input_memory_pos_ += size;
    } else {
      ssize_t got = SysRead(own, input_fd_, block, block_size_);
      if (got < 0) {
        error = errno != 0 ? errno : EIO;
      } else {
        size = static_cast<std::size_t>(got);
      }
    }
    // The masks are made here, while the bytes are in this core's cache.
    bool special =
        error == 0 && PrepareBlock(block, size, slot.cr_bits, slot.tilde_bits);
    lock.lock();
    slot.size = size;
    slot.error = error;
    slot.may_hold_tab_or_stop = special;
    filled_ = k + 1;
    if (main_waiting_) main_cv_.notify_one();
    // The end of the input, and a failed read, end the reading: the run
    // ends there.
    if (size == 0) break;
  }
  std::lock_guard<std::mutex> lock(mu_);
  read_ended_ = true;
  if (main_waiting_) main_cv_.notify_one();
}

bool Pipeline::TakeBlock(Block& block) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!WaitMain(lock, [&] { return taken_ < filled_ || read_ended_; })) {
    return false;
  }
  if (taken_ == filled_) {
    // Asked past the end, which was handed out already: the end again,
    // with nothing to read in it.
    block = Block{};
    return true;
  }
  block = slots_[taken_ % block_count_];
  ++taken_;
  return true;
}

void Pipeline::ReleaseBlock() {
  std::lock_guard<std::mutex> lock(mu_);
  // Taken with the next write: the reader is ahead, and a wait of this
  // thread lets the writer go.
  jobs_[(job_head_ + job_count_) % jobs_.size()] = Job{};
  ++job_count_;
  ++queued_;
}

bool Pipeline::MakeWrite(const Job& job) {
  OutStream& s = *job.stream;
  int error = job.planned_error;
  if (error != 0) {
    // Failed as the test planned, in place of the call.
  } else if (s.memory != nullptr) {
    s.memory->append(job.bytes, job.size);
  } else {
    Io own;
    error = SysWriteAll(own, s.fd, job.bytes, job.size);
#if defined(__linux__)
    if (error == 0 && listing_writeback_ && &s == listing_) {
      // A rename over a file makes the file system allocate the new file's
      // delayed blocks and start writing them in the renaming call, which
      // for a large listing takes tens of milliseconds at the run's very
      // end. Started here, block by block, that work goes on beside the
      // checking. Only a hint: what it cannot do is done at the rename.
      sync_file_range(s.fd, static_cast<off_t>(listing_written_),
                      static_cast<off_t>(job.size), SYNC_FILE_RANGE_WRITE);
      listing_written_ += job.size;
    }
#endif
  }
  if (error == 0) return true;
  RecordFailure(writer_io_, error, "write", s.name, s.is_standard_output);
  return false;
}

void Pipeline::WriteLoop() {
  for (;;) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!stopping_ && job_count_ == 0) {
      writer_waiting_ = true;
      writer_cv_.wait(lock, [&] { return stopping_ || job_count_ > 0; });
      writer_waiting_ = false;
    }
    if (job_count_ == 0) break;
    Job job = jobs_[job_head_];
    job_head_ = (job_head_ + 1) % jobs_.size();
    --job_count_;
    if (job.stream != nullptr) --writes_queued_;
    if (job.stream == nullptr) {
      ++released_;
      if (reader_waiting_ && released_ >= reader_wake_at_) {
        reader_cv_.notify_one();
      }
    } else if (writer_failed_.load(std::memory_order_relaxed) ||
               job.stream == skipped_) {
      // Passed by. After a failure the first buffer of the other stream
      // holds what that stream had then; it is kept for the report.
      if (hold_wanted_ && job.stream == failed_other_) {
        hold_wanted_ = false;
        held_ = job.bytes;
        job.bytes = nullptr;
      }
    } else {
      lock.unlock();
      bool written = MakeWrite(job);
      lock.lock();
      if (!written) {
        failed_stream_ = job.stream;
        failed_other_ = job.stream == listing_ ? standard_output_ : listing_;
        held_size_ = job.other_used;
        hold_wanted_ = true;
        writer_failed_.store(true, std::memory_order_relaxed);
      }
    }
    if (job.bytes != nullptr) free_buffers_.push_back(job.bytes);
    ++written_;
    if (main_waiting_) main_cv_.notify_one();
  }
}

bool Pipeline::Write(Io& io, OutStream& s, std::size_t n) {
  if (s.discard) return true;
  if (writer_failed_.load(std::memory_order_relaxed)) {
    // The failure is adopted whole once the writer is idle; until then the
    // run only needs to know that it has failed.
    std::lock_guard<std::mutex> lock(mu_);
    io.failure = writer_io_.failure;
    return false;
  }
  int planned_error = PlannedFailure(io) ? (errno != 0 ? errno : EIO) : 0;
  std::unique_lock<std::mutex> lock(mu_);
  if (!WaitMain(lock, [&] { return !free_buffers_.empty(); })) {
    // Stopped by a signal: the buffer stays the stream's, whole.
    s.used = n;
    RecordFailure(io, EINTR, "write", s.name, s.is_standard_output);
    return false;
  }
  const OutStream& other = &s == listing_ ? *standard_output_ : *listing_;
  jobs_[(job_head_ + job_count_) % jobs_.size()] =
      Job{&s, s.buffer.get(), n, other.used, planned_error};
  ++job_count_;
  ++queued_;
  s.buffer = PageSlice(free_buffers_.back());
  free_buffers_.pop_back();
  // The writer is woken for a few buffers at once: a wake-up costs more
  // than the wait.
  ++writes_queued_;
  if (writer_waiting_ && writes_queued_ >= writer_batch_) {
    writer_cv_.notify_one();
  }
  return true;
}

void Pipeline::AdoptFailure(Io& io) {
  io.failure = writer_io_.failure;
  OutStream& other = *failed_other_;
  if (held_ != nullptr) {
    std::memcpy(other.buffer.get(), held_, held_size_);
    free_buffers_.push_back(held_);
    held_ = nullptr;
  }
  other.used = held_size_;
  // The failed stream holds nothing more, as after a failed write on one
  // thread: what the checking put in it since is not the run's.
  failed_stream_->used = 0;
  hold_wanted_ = false;
  // Adopted once: what the streams hold now is the run's to report.
  failed_other_ = nullptr;
}

bool Pipeline::WaitIdle(Io& io) {
  std::unique_lock<std::mutex> lock(mu_);
  if (!WaitMain(lock, [&] { return written_ == queued_; })) {
    RecordFailure(io, EINTR, "write", "standard output", true);
    return false;
  }
  if (failed_other_ != nullptr) AdoptFailure(io);
  return !io.failure.failed;
}

bool Pipeline::SettleWithout(OutStream& skipped, int ms) {
  std::unique_lock<std::mutex> lock(mu_);
  skipped_ = &skipped;
  writer_cv_.notify_one();
  main_waiting_ = true;
  bool idle = main_cv_.wait_for(lock, std::chrono::milliseconds(ms),
                                [&] { return written_ == queued_; });
  main_waiting_ = false;
  return idle;
}

void Pipeline::StopReading() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_reading_ = true;
    reader_cv_.notify_all();
  }
  SysJoinThread(reader_);
}

void Pipeline::Stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_reading_ = true;
    stopping_ = true;
    reader_cv_.notify_all();
    writer_cv_.notify_all();
  }
  SysJoinThread(reader_);
  SysJoinThread(writer_);
}

}  // namespace topicvet

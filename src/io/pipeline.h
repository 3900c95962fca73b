#ifndef TOPICVET_IO_PIPELINE_H_
#define TOPICVET_IO_PIPELINE_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/line_reader.h"
#include "io/out_stream.h"
#include "io/system.h"
#include "io/types.h"

namespace topicvet {

/// The blocks and buffers of a pipeline.
struct PipelineShape {
  /// Bytes of each input block; 0 for the reader's own block size.
  std::size_t block_size = 0;
  /// Input blocks read ahead, the one being checked included; at least 1.
  std::size_t blocks = 8;
  /// Output buffers beyond the two that the streams fill; at least 1.
  std::size_t spare_buffers = 6;
  /// The listing's bytes are sent on to the disk as they are written, for
  /// a listing that will replace one by rename.
  bool listing_writeback = false;
};

/// A run's input read ahead on one thread and its writes made on another,
/// while the checking goes on where it was: the kernel's copies overlap the
/// checking instead of following it.
///
/// The checking thread makes every decision in the order a run on one
/// thread makes it. The writer makes the same write calls in the same
/// order, at the same buffer boundaries, with the listing's blocks and
/// standard output's messages in one queue. A test's faults are asked on
/// the checking thread, where the call stands in that order, so that a
/// planned failure fails the same call whatever the threads' timing; the
/// helper then fails that call in place of making it. A
/// failure the writer meets is taken as failing its write in that order:
/// what the other stream held when that write was queued is what it holds
/// when the failure is reported, as if the run had stopped there.
///
/// The helpers block every signal, so that a signal reaches the checking
/// thread, whose every wait here ends on a request to stop. Input blocks go
/// back to the reader through the writer's queue, after every write queued
/// before them.
class Pipeline {
 public:
  /// Starts the two threads: the reader on `input`'s descriptor or memory,
  /// read from where it stands, and the writer for `listing` and
  /// `standard_output`, whose buffers it then swaps for its own as they
  /// fill. Each stream must have a buffer of `capacity` bytes and slack
  /// that begins on a page.
  Pipeline(LineReader& input, OutStream& listing, OutStream& standard_output,
           const PipelineShape& shape);
  /// Stop().
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  /// The next block of the input, in order: its bytes, which may be
  /// written to up to kMaskSlack past `size`, readied by PrepareBlock on
  /// the reader's thread, and the error of its read (0 when it worked).
  /// `size` 0 ends the input. False when a signal asked the run to stop
  /// while it waited.
  struct Block {
    char* bytes = nullptr;
    std::size_t size = 0;
    int error = 0;
    std::uint64_t* cr_bits = nullptr;
    std::uint64_t* tilde_bits = nullptr;
    bool may_hold_tab_or_stop = false;
  };
  bool TakeBlock(Block& block);

  /// Gives the oldest block taken back to the reader, once every write
  /// queued before now is made.
  void ReleaseBlock();

  /// Queues the `n` bytes at the start of `s`'s buffer for writing, and
  /// gives `s` a fresh buffer. False, with the failure recorded in `io`,
  /// when a write has failed already, or when a signal asks the run to
  /// stop. A write that `io`'s faults fail is failed by the writer.
  bool Write(Io& io, OutStream& s, std::size_t n);

  /// Waits until every queued write is made. A failure the writer met is
  /// then the run's (it stands before anything the checking thread did
  /// since), and the other stream is set back to what it held then. False
  /// when the run has failed, or a signal asked it to stop while it waited.
  bool WaitIdle(Io& io);

  /// For a run a signal stopped: the writer passes the listing's writes by
  /// from now, and makes standard output's; true when it is idle within
  /// `ms` milliseconds.
  bool SettleWithout(OutStream& skipped, int ms);

  /// Ends the reader and waits for it, so that the input can be closed.
  void StopReading();

  /// Ends both threads and waits for them, once the writer is idle: a
  /// run that cannot wait ends its process instead.
  void Stop();

 private:
  struct Job {
    OutStream* stream = nullptr;  ///< null: the oldest block goes back
    char* bytes = nullptr;
    std::size_t size = 0;
    /// What the other stream had buffered when this was queued.
    std::size_t other_used = 0;
    /// A test's faults fail this write with this error: the writer fails
    /// it as the system would, in its place.
    int planned_error = 0;
  };

  void ReadLoop();
  void WriteLoop();
  /// Writes `job`; false with the failure in `writer_io_`.
  bool MakeWrite(const Job& job);
  /// Takes `writer_io_`'s failure as the run's, and sets the other stream
  /// back. Called with `mu_` held and the writer idle.
  void AdoptFailure(Io& io);
  bool WaitMain(std::unique_lock<std::mutex>& lock, auto ready);

  // Wider members first, so that the object needs no padding between them.
  const std::size_t block_size_;
  const std::size_t block_count_;
  std::string_view input_memory_;
  std::size_t input_memory_pos_;
  OutStream* listing_;
  OutStream* standard_output_;

  PageBuffer storage_;
  /// The streams' own first buffers, which join the pool.
  std::vector<PageBuffer> owned_buffers_;
  /// Block k of the input, once read, is slots_[k % block_count_].
  std::vector<Block> slots_;
  std::unique_ptr<std::uint64_t[]> masks_;
  std::vector<char*> free_buffers_;
  std::vector<Job> jobs_;  ///< a ring of `jobs_.size()`
  std::size_t job_head_ = 0;
  std::size_t job_count_ = 0;

  std::mutex mu_;
  std::condition_variable reader_cv_;
  std::condition_variable writer_cv_;
  std::condition_variable main_cv_;
  // Blocks are numbered from 0 in input order. The reader may fill block k
  // once k < released_ + block_count_.
  std::uint64_t filled_ = 0;
  std::uint64_t taken_ = 0;
  std::uint64_t released_ = 0;
  std::uint64_t queued_ = 0;
  std::uint64_t written_ = 0;
  // Who sleeps, so that nobody is woken for nothing, and when a sleeper is
  // to be woken: the reader for block `reader_block_` once `released_`
  // reaches `reader_wake_at_`, the writer once `writer_batch_` writes wait.
  std::uint64_t reader_block_ = 0;
  std::uint64_t reader_wake_at_ = 0;
  std::size_t writes_queued_ = 0;
  std::size_t writer_batch_ = 1;
  const OutStream* skipped_ = nullptr;

  /// The writer's first failure, the stream it failed on, and what the
  /// other stream held then:
  /// `held_size` bytes of `held` (null: of its buffer as it stands).
  Io writer_io_;
  OutStream* failed_stream_ = nullptr;
  OutStream* failed_other_ = nullptr;
  std::size_t held_size_ = 0;
  /// The listing's bytes written so far, when they are sent on to the disk.
  std::uint64_t listing_written_ = 0;
  char* held_ = nullptr;

  SysThread reader_;
  SysThread writer_;
  int input_fd_;
  bool listing_writeback_;
  std::atomic<bool> writer_failed_{false};
  bool hold_wanted_ = false;
  bool read_ended_ = false;
  bool stop_reading_ = false;
  bool stopping_ = false;
  bool main_waiting_ = false;
  bool reader_waiting_ = false;
  bool writer_waiting_ = false;
};

}  // namespace topicvet

#endif  // TOPICVET_IO_PIPELINE_H_

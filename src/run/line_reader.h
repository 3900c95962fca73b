#ifndef TOPICVET_RUN_LINE_READER_H_
#define TOPICVET_RUN_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "run/byte_masks.h"
#include "run/output.h"
#include "run/types.h"

namespace topicvet {

/// Reads a DOS text file one line at a time, in large blocks.
///
/// A line ends at CR, and a LF right after that CR belongs to the line end; a
/// LF anywhere else is content. 0x1A or the end of the file ends the input,
/// and the bytes before it on an unterminated last line are a last line. A line
/// keeps its first `LineMax` bytes; the rest, to its line end, is skipped.
/// The lines do not depend on the block size.
///
/// Each line also comes with its marks: whether its kept bytes hold a tilde or
/// a TAB, the two bytes a text line's checks look for. They are found once per
/// block rather than once per line.
struct LineReader {
  int fd = -1;
  /// When `fd` is -1, the input is these bytes instead of a file.
  std::string_view memory;
  std::size_t memory_pos = 0;
  std::string name;
  std::unique_ptr<char[]> block;  ///< block_size bytes, and kMaskSlack more
  std::size_t block_size = 0;
  std::size_t pos = 0;
  std::size_t end = 0;
  /// One bit per byte of the block: where its CR bytes and its tildes stand.
  std::unique_ptr<std::uint64_t[]> cr_bits;
  std::unique_ptr<std::uint64_t[]> tilde_bits;
  /// Offset in the block of the next TAB at or after the last line's start
  /// (`end` when there is none). TABs are rare, so they are searched for
  /// only as far as the next one.
  std::size_t next_tab = 0;
  /// The last line ended at a CR whose LF may still come.
  bool lf_may_follow = false;
  /// A 0x1A has been read: the input ends at `end` of this block.
  bool stop_seen = false;
  /// No line is left.
  bool at_end = false;
};

inline constexpr std::size_t kInBlockSize = std::size_t{256} * 1024;

/// Opens `path` read-only. False when it cannot be opened or is a directory.
bool OpenInput(LineReader& r, const std::string& path,
               std::size_t block_size = kInBlockSize);

/// Makes `bytes` the input, read `block_size` bytes at a time.
void AttachInputMemory(LineReader& r, std::string_view bytes,
                       std::string_view name, std::size_t block_size);

/// AtEndOfInput when the answer is not plain from the block at hand.
bool AtEndOfInputSlow(Io& io, LineReader& r);

/// True when no line is left. A read failure is recorded in `io`, and then
/// the input counts as ended.
inline bool AtEndOfInput(Io& io, LineReader& r) {
  if (r.pos < r.end && !r.lf_may_follow) return false;
  return AtEndOfInputSlow(io, r);
}

/// Offset of the first `c` in the block at or after `from`, or `end`.
std::size_t NextInBlock(const LineReader& r, std::size_t from, char c);

/// Whether the block's bytes [from, to) hold a TAB. `from` must not be before
/// the start of the last line read or asked about: each search runs on from
/// where the last one stopped.
inline bool BlockHoldsTab(LineReader& r, std::size_t from, std::size_t to) {
  if (r.next_tab < from) r.next_tab = NextInBlock(r, from, '\t');
  return r.next_tab < to;
}

/// Reads the next line into `line` and its marks into `marks`. Call only
/// after AtEndOfInput said false.
void ReadLine(Io& io, LineReader& r, LineString& line, LineMarks& marks);

/// Closes the input file. False when the run has failed.
bool CloseInput(Io& io, LineReader& r);

}  // namespace topicvet

#endif  // TOPICVET_RUN_LINE_READER_H_

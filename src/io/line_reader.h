#ifndef TOPICVET_IO_LINE_READER_H_
#define TOPICVET_IO_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "io/byte_masks.h"
#include "io/help_syntax.h"
#include "io/io.h"
#include "io/types.h"

namespace topicvet {

class Pipeline;

/// One line of the input as the reader hands it out: its kept bytes, and
/// what the checks need to know of them.
struct Line {
  /// The kept bytes, at most `LineMax`: a view into the reader's block, or
  /// into its own buffer when the line crosses a block edge or is cut.
  /// `kPieceSlack` bytes past the end are readable.
  std::string_view text;
  /// Where the line's first byte stands in the input.
  std::uint64_t offset = 0;
  bool has_tilde = false;
  bool has_tab = false;
  /// The line was not cut, and CR LF follows `text` where it stands: the
  /// line and its line end can be copied to the listing as they are.
  bool copyable = false;
  /// Where the tildes stand: bit i % 64 of word i / 64 for byte i.
  std::uint64_t tildes[4] = {};
};

/// Whole lines that need no rendering, as they stand in the block: none
/// holds a tilde, nor a TAB unless the caller allowed them, none begins with
/// a full stop, none is cut, and each ends with CR LF.
struct LineRun {
  std::string_view bytes;  ///< the lines with their CR LF ends
  Counter count = 0;
  std::size_t widest = 0;  ///< length of the longest, line end not counted
};

/// The next line's end in the block, found from the block's masks.
struct LineExtent {
  std::size_t cr;  ///< offset of the line's CR; the block's end when none
  bool has_tilde;  ///< a tilde stands between the line's start and `cr`
};

/// Finds the lines of a block one after another from its masks, keeping the
/// mask words at hand with the bits already passed cleared, so that a line
/// costs a few operations on the word it ends in.
struct LineScan {
  const std::uint64_t* cr_bits = nullptr;
  const std::uint64_t* tilde_bits = nullptr;
  std::size_t end = 0;
  std::size_t word = 0;
  std::uint64_t crs = 0;
  std::uint64_t tildes = 0;
};

/// Reads a DOS text file in large blocks and hands it out as lines.
///
/// A line ends at CR, and a LF right after that CR belongs to the line end; a
/// LF anywhere else is content. 0x1A or the end of the file ends the input,
/// and the bytes before it on an unterminated last line are a last line. A
/// line keeps its first `LineMax` bytes; the rest, to its line end, is
/// skipped. The lines do not depend on the block size. This is the only code
/// that knows these rules.
struct LineReader {
  int fd = -1;
  /// When `fd` is -1, the input is these bytes instead of a file.
  std::string_view memory;
  std::size_t memory_pos = 0;
  std::string name;
  PageBuffer block;  ///< block_size bytes, and kMaskSlack more
  std::size_t block_size = 0;
  /// Where the block's first byte stands in the input, and how many bytes
  /// have been read in all.
  std::uint64_t block_offset = 0;
  std::uint64_t bytes_read = 0;
  std::size_t pos = 0;
  std::size_t end = 0;
  /// One bit per byte of the block: where its CR bytes and its tildes
  /// stand; in the reader's own storage, or a pipeline's beside its block.
  std::uint64_t* cr_bits = nullptr;
  std::uint64_t* tilde_bits = nullptr;
  std::unique_ptr<std::uint64_t[]> cr_storage;
  std::unique_ptr<std::uint64_t[]> tilde_storage;
  /// Offset in the block of the next TAB at or after the last line's start
  /// (`end` when there is none). TABs are rare, so they are searched for
  /// only as far as the next one.
  std::size_t next_tab = 0;

  // Five flags say where the reader stands; they encode these states:
  // - reading: a block is being handed out; `scan_ready` tells whether the
  //   finder stands at `pos` (else it is set up there anew), and
  //   `has_pending` that the line at `pos` was found but not handed out, as
  //   when a run ended before it or it runs past the block's end;
  // - between blocks: the last line's CR was the block's last byte, and
  //   `lf_may_follow` carries that over, since a LF at the next block's
  //   start then ends that line rather than beginning the next;
  // - draining: `stop_seen`, the block was cut at a 0x1A, and no more is
  //   read once it is used up;
  // - ended: `at_end`, and every other flag is moot.
  /// The line finder, at `pos` when `scan_ready`.
  LineScan scan;
  bool scan_ready = false;
  /// The line at `pos`, found while taking a run but not handed out.
  bool has_pending = false;
  LineExtent pending = {};
  /// A line that crosses a block edge or is cut, assembled here.
  LineString assembled;
  /// The last line ended at a CR whose LF may still come.
  bool lf_may_follow = false;
  /// A 0x1A has been read: the input ends at `end` of this block.
  bool stop_seen = false;
  /// No line is left.
  bool at_end = false;
  /// When set, blocks come from this pipeline's reader, which reads `fd` or
  /// `memory` ahead; `holds_block` while the block is one of its own.
  Pipeline* ahead = nullptr;
  bool holds_block = false;
};

inline constexpr std::size_t kInBlockSize = std::size_t{256} * 1024;

/// Opens `path` read-only, with a block of its own, or `block` when given:
/// `block_size` + kMaskSlack bytes that begin on a page, which the caller
/// keeps alive. False when it cannot be opened or is a directory.
bool OpenInput(Io& io, LineReader& r, const std::string& path,
               std::size_t block_size = kInBlockSize, char* block = nullptr);

/// Makes the open descriptor `fd` the input, read from where it stands; the
/// reader owns it from now on and closes it.
void AttachInputDescriptor(LineReader& r, int fd, std::string_view name,
                           std::size_t block_size = kInBlockSize);

/// Makes `bytes` the input, read `block_size` bytes at a time. A reader
/// that read memory before in blocks of that size keeps its block, so that
/// one reader reads many short texts without allocating for each.
void AttachInputMemory(LineReader& r, std::string_view bytes,
                       std::string_view name, std::size_t block_size);

/// When the reader may hand out runs of plain lines, and what they may hold.
struct RunRule {
  bool runs_allowed = false;
  /// TABs may stand in a run's lines.
  bool tabs_allowed = false;
};

/// What one call of NextLines handed out.
enum class Handed : std::uint8_t {
  kEnd,         ///< nothing: no line is left
  kRun,         ///< a run, which the block's end ended
  kLine,        ///< one line
  kRunThenLine  ///< a run, then the line that did not fit it
};

/// Hands out what comes next: when the rule allows runs, first the run of
/// whole plain lines at the reader's position, into `run`; then the next
/// line, into `line`. A read failure is recorded in `io`, and then the input
/// counts as ended.
Handed NextLines(Io& io, LineReader& r, RunRule rule, LineRun& run, Line& line);

/// Where the bytes of the line that begins at `begin` of `input` end, its
/// line end not counted, when the reader kept `kept` of them: past them,
/// for a line cut at LineMax, up to its CR or the end of `input` (which
/// ends where the input does, before a 0x1A).
inline std::size_t RawLineEnd(std::string_view input, std::size_t begin,
                              std::size_t kept) {
  if (kept < LineMax) return begin + kept;
  std::size_t cr = input.find(kCr, begin + kept);
  return cr == std::string_view::npos ? input.size() : cr;
}

/// Closes the input file. False when the run has failed.
bool CloseInput(Io& io, LineReader& r);

/// Closes the input file, if it is still open, whatever the run's state:
/// for a caller that goes on after a failed run.
void AbandonInput(LineReader& r);

}  // namespace topicvet

#endif  // TOPICVET_IO_LINE_READER_H_

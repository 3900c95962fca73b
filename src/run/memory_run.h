#ifndef TOPICVET_RUN_MEMORY_RUN_H_
#define TOPICVET_RUN_MEMORY_RUN_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "io/io.h"
#include "io/line_reader.h"
#include "io/out_stream.h"
#include "io/pipeline.h"
#include "state/message_catalog.h"

namespace topicvet {

/// How a run in memory reads and writes.
struct MemoryRunOptions {
  /// Bytes the input is read in.
  std::size_t block_size = kInBlockSize;
  /// Bytes each output buffers before it is sent on.
  std::size_t out_buffer_size = kMemoryBufferSize;
  /// A test's hand in the run's stand-ins for system calls; none in a
  /// real check.
  SystemCallFaults* faults = nullptr;
  /// Keep what standard output and the listing receive; without it they go
  /// nowhere, for callers that want only the records.
  bool keep_outputs = true;
  /// Keep the help's graph.
  bool graph = false;
  /// Read and write on helper threads, in a pipeline of this shape, as a
  /// large run on files does.
  bool helpers = false;
  PipelineShape shape = {};
};

/// What a run wrote, and how it ended.
struct MemoryRun {
  std::string standard_output;
  std::string standard_error;
  std::string listing;
  int status = 0;
  /// Every message written, as records, in order.
  std::vector<MessageRecord> messages;
  /// The topic table's names at the end, in row order.
  std::vector<std::string> topics;
  /// The help's graph, when asked for.
  RunGraph graph;
};

/// What a check of one file found, for front ends that show messages their
/// own way.
struct FileCheck {
  /// The file could be opened; when not, `messages` holds the cannot-open
  /// message alone.
  bool opened = false;
  /// Every message, as records, in order.
  std::vector<MessageRecord> messages;
  /// The I/O failure that ended the check, if one did.
  IoFailure failure;
  /// When asked for: the help's graph, and the topic table's names, in row
  /// order.
  RunGraph graph;
  std::vector<std::string> topics;
};

/// Checks the file `path`, read in blocks as topicvet reads it, but writes
/// nothing: no listing, no standard output. `path` is also the file's name
/// in the messages. With `graph`, also the help's graph.
FileCheck CheckFileQuietly(const std::string& path, bool graph = false);

/// CheckFileQuietly for a front end that needs the file's bytes too: the
/// file is opened once and read whole into `bytes`, and the check reads
/// those, so that a pipe gives both the same bytes. A read that fails ends
/// the check as it ends topicvet's, with no message after it.
FileCheck CheckWholeFileQuietly(const std::string& path, bool graph,
                                std::string& bytes);

/// CheckWholeFileQuietly on the open descriptor `fd`, read from where it
/// stands to its end and left open, as the file `name`: standard input.
FileCheck CheckWholeDescriptorQuietly(int fd, const std::string& name,
                                      bool graph, std::string& bytes);

/// CheckFileQuietly on the open descriptor `fd`, read from where it stands
/// and left open, as the file `name`: for a front end that reads the same
/// file again.
FileCheck CheckDescriptorQuietly(int fd, const std::string& name,
                                 bool graph = false,
                                 SystemCallFaults* faults = nullptr);

/// Checks `input` as the help source typed as `file_name`, entirely in
/// memory: no file is opened, written or touched.
MemoryRun CheckInMemory(std::string_view input, std::string_view file_name,
                        const MemoryRunOptions& options = {});

}  // namespace topicvet

#endif  // TOPICVET_RUN_MEMORY_RUN_H_

#include "run/memory_run.h"

#include <cerrno>
#include <memory>

#include "checks/topic_table.h"
#include "io/system.h"
#include "io/whole_file.h"
#include "run/check_run.h"
#include "state/report.h"
#include "state/run_state.h"

namespace topicvet {

MemoryRun CheckInMemory(std::string_view input, std::string_view file_name,
                        const MemoryRunOptions& options) {
  MemoryRun result;
  auto rs = std::make_unique<RunState>();
  rs->IoStatus.faults = options.faults;
  rs->FileName = file_name;
  rs->Messages = &result.messages;
  if (options.graph) rs->Graph = &result.graph;
  AttachInputMemory(rs->InputFile, input, file_name, options.block_size);
  if (options.keep_outputs) {
    AttachMemory(rs->StandardOutput, &result.standard_output, "standard output",
                 options.out_buffer_size);
  } else {
    AttachDiscard(rs->StandardOutput, "standard output");
  }
  rs->StandardOutput.is_standard_output = true;
  AttachMemory(rs->StandardError, &result.standard_error, "standard error",
               options.out_buffer_size);
  // The listing's creation is a call like any other, so that a fault can be
  // planned there too.
  if (PlannedFailure(rs->IoStatus)) {
    RecordFailure(rs->IoStatus, errno, "create", kListingName, false);
  } else {
    if (options.keep_outputs) {
      AttachMemory(rs->ListingFile, &result.listing, kListingName,
                   options.out_buffer_size);
    } else {
      AttachDiscard(rs->ListingFile, kListingName);
    }
    if (options.helpers) {
      rs->Helpers = std::make_unique<Pipeline>(
          rs->InputFile, rs->ListingFile, rs->StandardOutput, options.shape);
      rs->InputFile.ahead = rs->Helpers.get();
    }
    CheckSource(*rs);
  }
  result.status = FinishRun(*rs);
  for (const TopicName& name : rs->Topics.TopicNames) {
    result.topics.emplace_back(name.view());
  }
  return result;
}

namespace {

/// Checks the input that `attach` gives the run's reader, or reports that
/// `name` cannot be opened when it gives none.
template <typename Attach>
FileCheck CheckQuietly(const std::string& name, bool graph, Attach attach,
                       SystemCallFaults* faults = nullptr) {
  FileCheck result;
  auto rs = std::make_unique<RunState>();
  rs->IoStatus.faults = faults;
  rs->FileName = name;
  rs->Messages = &result.messages;
  if (graph) {
    rs->Graph = &result.graph;
    // Room for a large help's edges at once: a list that grows by copying
    // costs more than keeping it, and untouched room costs nothing.
    result.graph.edges.reserve(std::size_t{1} << 20);
  }
  AttachDiscard(rs->StandardOutput, "standard output");
  rs->StandardOutput.is_standard_output = true;
  AttachDiscard(rs->StandardError, "standard error");
  if (!attach(*rs)) {
    WriteUnlocated<MessageKind::kCannotOpen>(*rs, name);
    return result;
  }
  result.opened = true;
  AttachDiscard(rs->ListingFile, kListingName);
  CheckSource(*rs);
  // A failed run leaves its input open.
  AbandonInput(rs->InputFile);
  result.failure = rs->IoStatus.failure;
  if (graph) {
    for (const TopicName& name_kept : rs->Topics.TopicNames) {
      result.topics.emplace_back(name_kept.view());
    }
  }
  return result;
}

}  // namespace

FileCheck CheckFileQuietly(const std::string& path, bool graph) {
  return CheckQuietly(path, graph, [&](RunState& rs) {
    return OpenInput(rs.IoStatus, rs.InputFile, path);
  });
}

FileCheck CheckWholeFileQuietly(const std::string& path, bool graph,
                                std::string& bytes) {
  return CheckQuietly(path, graph, [&](RunState& rs) {
    int fd = OpenToRead(rs.IoStatus, path);
    if (fd < 0) return false;
    int error = ReadAll(rs.IoStatus, fd, bytes);
    SysClose(rs.IoStatus, fd);
    // The bytes before a failed read are not checked: the run fails there,
    // as a run on the file fails at its first read that does.
    if (error != 0) RecordFailure(rs.IoStatus, error, "read", path, false);
    AttachInputMemory(rs.InputFile, bytes, path, kInBlockSize);
    return true;
  });
}

FileCheck CheckWholeDescriptorQuietly(int fd, const std::string& name,
                                      bool graph, std::string& bytes) {
  return CheckQuietly(name, graph, [&](RunState& rs) {
    int error = ReadAll(rs.IoStatus, fd, bytes);
    // As a file's: the bytes before a failed read are not checked.
    if (error != 0) RecordFailure(rs.IoStatus, error, "read", name, false);
    AttachInputMemory(rs.InputFile, bytes, name, kInBlockSize);
    return true;
  });
}

FileCheck CheckDescriptorQuietly(int fd, const std::string& name, bool graph,
                                 SystemCallFaults* faults) {
  return CheckQuietly(
      name, graph,
      [&](RunState& rs) {
        int own = SysDuplicate(fd);
        if (own < 0) return false;
        AttachInputDescriptor(rs.InputFile, own, name);
        return true;
      },
      faults);
}

}  // namespace topicvet

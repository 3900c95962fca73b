#include "run/memory_run.h"

#include <cerrno>
#include <memory>

#include "checks/topic_table.h"
#include "io/system.h"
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
  if (options.mentions) rs->Mentions = &result.mentions;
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
    CheckSource(*rs);
  }
  result.status = FinishRun(*rs);
  for (const TopicName& name : rs->Topics.TopicNames) {
    result.topics.emplace_back(name.view());
  }
  return result;
}

FileCheck CheckFileQuietly(const std::string& path, bool mentions) {
  FileCheck result;
  auto rs = std::make_unique<RunState>();
  rs->FileName = path;
  rs->Messages = &result.messages;
  if (mentions) rs->Mentions = &result.mentions;
  AttachDiscard(rs->StandardOutput, "standard output");
  rs->StandardOutput.is_standard_output = true;
  AttachDiscard(rs->StandardError, "standard error");
  if (!OpenInput(rs->IoStatus, rs->InputFile, path)) {
    WriteUnlocated<MessageKind::kCannotOpen>(*rs, path);
    return result;
  }
  result.opened = true;
  AttachDiscard(rs->ListingFile, kListingName);
  CheckSource(*rs);
  // A failed run leaves its input open.
  AbandonInput(rs->InputFile);
  result.failure = rs->IoStatus.failure;
  if (mentions) {
    for (const TopicName& name : rs->Topics.TopicNames) {
      result.topics.emplace_back(name.view());
    }
  }
  return result;
}

}  // namespace topicvet

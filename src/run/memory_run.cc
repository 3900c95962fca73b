#include "run/memory_run.h"

#include <memory>

#include "run/check_run.h"
#include "run/run_state.h"

namespace topicvet {

MemoryRun CheckInMemory(std::string_view input, std::string_view file_name,
                        std::size_t block_size, FaultPlan faults) {
  MemoryRun result;
  auto rs = std::make_unique<RunState>();
  rs->io.faults = faults;
  rs->FileName = file_name;
  AttachInputMemory(rs->input, input, file_name, block_size);
  AttachMemory(rs->standard_output, &result.standard_output, "standard output");
  rs->standard_output.is_standard_output = true;
  AttachMemory(rs->standard_error, &result.standard_error, "standard error");
  // The listing's creation is an operation like any other, so that a fault
  // can be injected there too.
  if (InjectFault(rs->io)) {
    RecordFailure(rs->io, faults.error, "create", kListingName, false);
  } else {
    AttachMemory(rs->listing, &result.listing, kListingName);
    CheckSource(*rs);
  }
  result.status = FinishRun(*rs);
  result.operations = rs->io.faults.count;
  for (const TopicName& name : rs->topics.TopicNames) {
    result.topics.emplace_back(name.view());
  }
  return result;
}

}  // namespace topicvet

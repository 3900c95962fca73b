#ifndef TOPICVET_RUN_REPORT_H_
#define TOPICVET_RUN_REPORT_H_

#include <initializer_list>
#include <string_view>

#include "run/types.h"

namespace topicvet {

struct RunState;

/// Writes one located message to standard output: the file name as typed,
/// "(", `line`, then `text` (whose first part begins with "): ").
void WriteLocated(RunState& rs, Counter line,
                  std::initializer_list<std::string_view> text);

/// Writes one message to standard output, made of `text` alone.
void WriteUnlocated(RunState& rs, std::initializer_list<std::string_view> text);

/// Writes the listing's header line for the entry opened on this line.
void WriteEntryHeader(RunState& rs);

/// Writes one rendered text line to the listing.
void WriteListingLine(RunState& rs, std::string_view rendered);

}  // namespace topicvet

#endif  // TOPICVET_RUN_REPORT_H_

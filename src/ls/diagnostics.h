#ifndef TOPICVET_LS_DIAGNOSTICS_H_
#define TOPICVET_LS_DIAGNOSTICS_H_

#include <cstddef>

#include "ls/workspace.h"

namespace topicvet {

/// The checker's messages published for one document, at most.
inline constexpr std::size_t kMostDiagnostics = 1000;

/// Publishes the diagnostics of `d`: each of the checker's results, placed
/// on the range it is about, and the server's own hints after them.
void Publish(ServerState& s, OpenDocument& d);

}  // namespace topicvet

#endif  // TOPICVET_LS_DIAGNOSTICS_H_

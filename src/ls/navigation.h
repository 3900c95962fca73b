#ifndef TOPICVET_LS_NAVIGATION_H_
#define TOPICVET_LS_NAVIGATION_H_

#include "ls/workspace.h"

namespace topicvet {

// Requests that find topics: where one is defined and linked to, the
// document's entries, what a topic is, and the names a link may take.

void Definition(DocumentRequest& r);
void References(DocumentRequest& r);
void DocumentSymbols(DocumentRequest& r);
void Hover(DocumentRequest& r);
void Completion(DocumentRequest& r);
void CodeLenses(DocumentRequest& r);
void FoldingRanges(DocumentRequest& r);
void DocumentLinks(DocumentRequest& r);

/// The topics of every open document.
void WorkspaceSymbols(ServerState& s, const json& id, const json& params);

/// The command of a code lens: the references of the topic at a document's
/// position.
inline constexpr std::string_view kShowReferences = "topicvet.showReferences";
void ShowReferences(ServerState& s, const json& id, const json& params);

}  // namespace topicvet

#endif  // TOPICVET_LS_NAVIGATION_H_
